# The chooser registry is the only code of the program that runs on other threads. This
# build compiles it and its test alone under ThreadSanitizer, which cannot share a build
# with AddressSanitizer.
if(DUNMARROW_SANITIZE)
  message(FATAL_ERROR "DUNMARROW_TSAN and DUNMARROW_SANITIZE exclude each other")
endif()
find_package(GTest REQUIRED)
enable_testing()

add_executable(menu_dialog_tsan_tests ${PROJECT_SOURCE_DIR}/src/menu/menu_dialog.cpp
  ${PROJECT_SOURCE_DIR}/tests/menu/menu_dialog_test.cpp)
target_include_directories(menu_dialog_tsan_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(menu_dialog_tsan_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(menu_dialog_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(menu_dialog_tsan_tests PRIVATE SDL3::SDL3 GTest::gtest GTest::gtest_main
  Threads::Threads)
add_test(NAME menu_dialog_tsan COMMAND menu_dialog_tsan_tests)
set_tests_properties(menu_dialog_tsan PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
