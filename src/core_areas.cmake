# The areas without SDL, shared by the program's build and the fuzzing build.
dunmarrow_area(simulation)
dunmarrow_area(platform)
dunmarrow_area(scene DEPS dunmarrow::assets dunmarrow::platform nlohmann_json::nlohmann_json)
dunmarrow_area(assets DEPS dunmarrow::platform nlohmann_json::nlohmann_json)
dunmarrow_area(maps DEPS dunmarrow::assets dunmarrow::scene dunmarrow::platform ZLIB::ZLIB
  nlohmann_json::nlohmann_json)
dunmarrow_area(persistence DEPS dunmarrow::simulation dunmarrow::maps dunmarrow::platform
  OpenSSL::Crypto nlohmann_json::nlohmann_json)
