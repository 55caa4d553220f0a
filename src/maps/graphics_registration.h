// Graphics ids, the archive slots they name, the runtime record layout of a registered
// archive and the lookup of one id through the registrations.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_catalog.h"
#include "assets/sg3_archive.h"
#include "maps/map_geometry.h"
#include "maps/veyrand_map.h"

namespace dunmarrow::maps {

// Paths relative to the game data folder. The first four must exist in any data folder the
// program accepts; slot 8 is optional.
inline constexpr std::string_view terrain_archive_path = "DATA/China_Terrain.sg3";
inline constexpr std::string_view elevation_archive_path = "DATA/China_Elevation.sg3";
inline constexpr std::string_view terrain_bitmap_path = "DATA/China_Terrain.555";
inline constexpr std::string_view elevation_bitmap_path = "DATA/China_Elevation.555";
inline constexpr std::string_view slot8_archive_path = "DATA/China_Mon_Earthen_Greatwall_1.sg3";
inline constexpr std::array<std::string_view, 4> required_data_files = {
    terrain_archive_path, elevation_archive_path, terrain_bitmap_path, elevation_bitmap_path};

inline constexpr std::uint32_t terrain_slot = 3;
inline constexpr std::uint32_t slot8 = 8;
inline constexpr std::uint32_t elevation_slot = 16;

enum class StoredGraphicsProfile : std::uint32_t { RuntimeTable = 0, Slot8RuntimeTable = 1 };

inline constexpr std::string_view stored_graphics_base_profile = "exe-6373328b-v213-runtime-table";
inline constexpr std::string_view stored_graphics_slot8_profile =
    "exe-6373328b-v213-slot8-runtime-table";

// Every value but the slot-8 profile names the base profile; there is no fallback word.
std::string_view stored_graphics_profile_name(StoredGraphicsProfile profile);
std::optional<std::string> stored_registered_archive_path(std::uint32_t slot,
                                                          StoredGraphicsProfile profile);

enum class RuntimeLayoutEvidence : std::uint32_t { None = 0, Slot8Table = 1 };

struct RuntimeGroupEntry {
  std::uint64_t group_index = 0;
  std::uint64_t table_offset = 0;  // byte offset of the index table entry in the .sg3 file
  std::uint32_t physical_record = 0;
  std::uint32_t local_record = 0;
};

// How the game maps local record indices of one version-213 archive to its image records.
struct RuntimeArchiveLayout {
  std::uint32_t slot = 0;
  bool verified = false;
  std::uint32_t version = 0;
  std::uint32_t image_count = 0;
  std::uint32_t used_record_count = 0;
  std::string first_group_name;
  bool system_group = false;
  std::uint32_t system_record_skip = 0;
  std::uint32_t local_record_count = 0;
  std::uint32_t first_physical_record = 0;
  std::vector<RuntimeGroupEntry> groups;  // kept for inspection only

  std::optional<std::uint32_t> physical_record_for_local(std::uint32_t local) const;
};

struct StoredArchiveRegistration {
  std::uint32_t slot = 0;
  std::filesystem::path archive_path;  // relative to the data folder
  std::optional<assets::Sg3Archive> archive;
  std::optional<assets::AssetCatalog> catalog;  // present only together with layout
  std::optional<RuntimeArchiveLayout> layout;
  bool archive_missing = false;  // only the optional slot 8, when its file does not exist
};

// The planner's non-owning view of one registration.
struct GraphicsArchiveRegistration {
  const assets::AssetCatalog* catalog = nullptr;
  const RuntimeArchiveLayout* layout = nullptr;
  bool archive_missing = false;
};

enum class GraphicsIdStatus : std::uint32_t {
  UnsupportedHighBit = 0,
  UnregisteredSlot = 1,
  UnverifiedRegistration = 2,
  ArchiveMissing = 3,
  IndexOutOfRange = 4,
  EmptyRecord = 5,
  SourceUnavailable = 6,
  UnsupportedLayout = 7,
  DecodeCandidate = 8,
};

std::string_view graphics_id_status_name(GraphicsIdStatus status);

struct GraphicsIdHypothesis {
  std::uint32_t id = 0;
  std::uint32_t slot = 0;
  std::uint32_t local_index = 0;
  std::optional<std::uint32_t> physical_record;
  GraphicsIdStatus status = GraphicsIdStatus::UnregisteredSlot;
  const assets::AssetRecord* record = nullptr;
};

enum class DirectCandidateStatus : std::uint32_t {
  IndexOutOfRange = 0,
  EmptyRecord = 1,
  SourceUnavailable = 2,
  UnsupportedLayout = 3,
  DecodeCandidate = 4,
};

std::string_view direct_candidate_status_name(DirectCandidateStatus status);

struct DirectCandidate {
  DirectCandidateStatus status = DirectCandidateStatus::IndexOutOfRange;
  bool record_present = false;
  bool record_nonempty = false;
  bool source_ranges_valid = false;
  const assets::AssetRecord* record = nullptr;
};

using ArchiveRegistrations = std::map<std::uint32_t, StoredArchiveRegistration>;
using GraphicsRegistrationView = std::map<std::uint32_t, GraphicsArchiveRegistration>;

// Slots 3 and 16 always, slot 8 under the slot-8 profile when a playable cell uses it.
ArchiveRegistrations load_stored_archive_registrations(const std::filesystem::path& data_folder,
                                                       const MapGraphicCandidates& candidates,
                                                       const MapGeometry& geometry,
                                                       StoredGraphicsProfile profile);

// Checks that the archive and every .555 file it names stay inside the data folder and
// returns the archive's canonical path.
std::filesystem::path validate_stored_archive_sources(const std::filesystem::path& data_folder,
                                                      const std::filesystem::path& archive_path);

// Never throws for bad archive contents: an unusable archive gives no layout.
std::optional<RuntimeArchiveLayout> build_runtime_archive_layout(
    std::uint32_t slot, const assets::Sg3Archive& archive, RuntimeLayoutEvidence evidence);

DirectCandidate resolve_direct_candidate(const assets::AssetCatalog& catalog,
                                         std::uint32_t physical_record);

GraphicsIdHypothesis resolve_graphics_id_hypothesis(std::uint32_t id,
                                                    const GraphicsRegistrationView& registrations);

// Analysis helpers for comparing id hypotheses; nothing in the program calls them.
std::optional<std::uint32_t> shifted_control_candidate(std::uint32_t index);

struct CandidateStructureComparison {
  std::uint64_t count = 0;
  std::uint64_t direct_agreement = 0;
  std::uint64_t strided_agreement = 0;
};

CandidateStructureComparison compare_candidate_structure(std::span<const std::uint32_t> a,
                                                         std::span<const std::uint32_t> b);

}  // namespace dunmarrow::maps
