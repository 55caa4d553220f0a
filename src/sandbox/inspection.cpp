// The info panel's building list and inspection lines.
#include "sandbox/inspection.h"

#include <cstdio>

#include "sandbox/sandbox_tools.h"

namespace dunmarrow::sandbox_ui {

using simulation::BuildingId;
using simulation::BuildingState;
using simulation::Object;

namespace {

// Ids are unsigned 8-bit: widen them so that they print as numbers, never as characters.
std::string number(std::uint64_t value) { return std::to_string(value); }
// Signed overload for cell coordinates and for fields widened with std::int64_t{...}, whose braces
// reject a narrowing conversion at compile time.
std::string number(std::int64_t value) { return std::to_string(value); }
std::string id_text(BuildingId id) { return std::to_string(static_cast<unsigned>(id)); }

// Always six digits after the point, with trailing zeros kept, unlike trimmed_decimal.
std::string six_digits(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// Only these four kinds have a picture role; for any other kind visual_lines adds nothing.
std::optional<assets::BuildingVisualRole> visual_role(Object kind) {
  switch (kind) {
    case Object::Warehouse: return assets::BuildingVisualRole::Warehouse;
    case Object::ClaySource: return assets::BuildingVisualRole::ClaySource;
    case Object::Pottery: return assets::BuildingVisualRole::Pottery;
    case Object::Household: return assets::BuildingVisualRole::Household;
    default: return std::nullopt;
  }
}

// The capacities shown (8, 100, 150, 32, 400) are literals here, not read from the world.
void kind_lines(const BuildingState& b, std::vector<std::string>& lines) {
  switch (b.kind) {
    case Object::ClaySource:
      lines.push_back("Clay output " + number(std::int64_t{b.output}) + "/8");
      lines.push_back("Progress " + number(std::int64_t{b.progress}) + "/100");
      lines.push_back("Extracted " + number(b.clay_extracted));
      // Full only at exactly 8; any other value reads as active.
      lines.push_back(b.output == 8 ? "Output full" : "Extraction active");
      break;
    case Object::Pottery:
      lines.push_back("Clay input " + number(std::int64_t{b.input_clay}) + "/8");
      lines.push_back("Reserved input " + number(std::int64_t{b.reserved_incoming}));
      lines.push_back("Recipe Clay " + number(std::int64_t{b.active_recipe_clay}));
      lines.push_back("Recipe " + number(std::int64_t{b.progress}) + "/150");
      lines.push_back("Pottery output " + number(std::int64_t{b.output}) + "/8");
      lines.push_back("Completed " + number(b.recipes_completed));
      // Checked in this order: a running recipe wins over full output, and full output wins over
      // missing clay. For example, input 1, output 3 and no recipe read "No Clay input".
      if (b.active_recipe_clay >= 1) {
        lines.push_back("Processing");
      } else if (b.output >= 8) {
        lines.push_back("Output full");
      } else if (b.input_clay < 2) {
        lines.push_back("No Clay input");
      } else {
        lines.push_back("Ready");
      }
      break;
    case Object::Warehouse:
      lines.push_back("Pottery stock " + number(std::int64_t{b.pottery_stock}) + "/32");
      lines.push_back("Reserved input " + number(std::int64_t{b.reserved_incoming}));
      // Example: stock 20 and reserved 5 leave 32 - 20 - 5 = 7; the sum is taken in 64 bits.
      lines.push_back("Free " + number(std::int64_t{32} - b.pottery_stock - b.reserved_incoming));
      break;
    case Object::Household:
      lines.push_back("Pottery stock " + number(std::int64_t{b.pottery_stock}) + "/8");
      lines.push_back("Reserved " + number(std::int64_t{b.reserved_incoming}));
      lines.push_back("Demand clock " + number(std::int64_t{b.demand_progress}) + "/400");
      lines.push_back("Fulfilled " + number(b.fulfilled_demand) + " Missed " +
                      number(b.missed_demand));
      lines.push_back("Consumed " + number(b.consumed_total));
      // 0 and 1 have their own text; every other value reads as unmet.
      lines.push_back(b.last_demand_status == 0   ? "Demand: not due"
                      : b.last_demand_status == 1 ? "Demand: supplied"
                                                  : "Demand: unmet");
      break;
    default:
      break;
  }
}

void visual_lines(Object kind, BuildingVisuals visuals, std::vector<std::string>& lines) {
  const std::optional<assets::BuildingVisualRole> role = visual_role(kind);
  if (!role) return;
  lines.push_back(std::string("Building visuals ") + (visuals.enabled ? "ON" : "OFF"));
  lines.push_back("Visual role " + std::string(assets::building_role_name(*role)));
  // Without a profile the entry is null and the building reads as not configured; otherwise it is
  // the slot indexed by the role's value.
  const std::optional<assets::BuildingVisualEntry>* entry =
      visuals.profile != nullptr ? &visuals.profile->entries[static_cast<std::size_t>(*role)] : nullptr;
  const bool configured = entry != nullptr && entry->has_value();
  lines.push_back(std::string("Visual configured ") + (configured ? "yes" : "no"));
  if (!configured) return;
  const assets::BuildingVisualEntry& e = **entry;
  // Only a configured entry reaches here, so the dereference holds a value.
  lines.push_back("SG3 " + e.archive + " #" + number(std::uint64_t{e.image_index}));
  // A loaded profile's slots always name one of its pictures.
  const assets::RgbaImage& image = visuals.profile->images.at(e.image_slot);
  lines.push_back("Image " + number(std::uint64_t{image.width}) + "x" +
                  number(std::uint64_t{image.height}));
  lines.push_back("Anchor " + six_digits(e.ground_anchor_x) + "," + six_digits(e.ground_anchor_y));
  lines.push_back("Evidence: curated preview");
}

const char* role_label(simulation::CourierRole role) {
  switch (role) {
    case simulation::CourierRole::Clay: return "Clay";
    case simulation::CourierRole::Pottery: return "Pottery";
    default: return "House supply";
  }
}

// The world's blockage text, with the two "no eligible" cases told apart.
std::string blockage(const simulation::World& world, const simulation::CourierState& courier) {
  // Only the two "no eligible" texts are refined; any other blockage passes through unchanged.
  const std::string text = world.courier_blockage(courier.id);
  if (text == "No eligible pottery route or space") {
    bool candidate = false;
    bool routed = false;
    // A Pottery counts as a candidate when clay input plus reserved is at most 7, leaving room for
    // one more: 6 + 1 passes, 7 + 1 does not.
    for (BuildingId id = 1; id <= 9; ++id) {
      const BuildingState& b = world.building(id);
      if (!b.placed || b.kind != Object::Pottery) continue;
      if (static_cast<std::int64_t>(b.input_clay) + b.reserved_incoming > 7) continue;
      candidate = true;
      // The courier's routes are indexed by building id minus one.
      if (courier.pottery_routes[static_cast<std::size_t>(id - 1)].has_value()) routed = true;
    }
    // No candidate means every target is full. A candidate the courier has a route to gives "No
    // eligible Pottery"; candidates with no route give "No road connection".
    if (!candidate) return "Target buffer full";
    return routed ? "No eligible Pottery" : "No road connection";
  }
  if (text == "No eligible household route or space") {
    bool candidate = false;
    bool routed = false;
    // Households are looked for among ids 4 to 7 only, with the same room-for-one test on stock
    // plus reserved.
    for (BuildingId id = 4; id <= 7; ++id) {
      const BuildingState& b = world.building(id);
      if (!b.placed || b.kind != Object::Household) continue;
      if (static_cast<std::int64_t>(b.pottery_stock) + b.reserved_incoming > 7) continue;
      candidate = true;
      if (world.household_route_available(id)) routed = true;
    }
    if (!candidate) return "Target buffer full";
    return routed ? "No eligible household" : "No road connection";
  }
  return text;
}

void courier_lines(const simulation::World& world, BuildingId owner, std::vector<std::string>& lines) {
  // Couriers 1 to 5 are scanned; only the first enabled one the building owns is listed, because
  // the loop returns after it.
  for (simulation::CourierId id = 1; id <= 5; ++id) {
    const simulation::CourierState& c = world.courier(id);
    if (!c.enabled || c.owner != owner) continue;
    lines.push_back("Courier #" + id_text(c.id) + " " + role_label(c.role));
    const std::string target =
        c.phase == simulation::CourierPhase::Idle ? std::string("-") : id_text(c.target);
    lines.push_back("Target " + target + " cargo " + number(std::int64_t{c.cargo}));
    lines.push_back(std::string("Phase ") + simulation::delivery_phase_name(c.phase));
    lines.push_back("Status " + blockage(world, c));
    return;
  }
}

}  // namespace

std::vector<BuildingId> placed_buildings(const simulation::World& world) {
  std::vector<BuildingId> ids;
  for (BuildingId id = 1; id <= 9; ++id) {
    if (world.building(id).placed) ids.push_back(id);
  }
  return ids;
}

std::optional<BuildingId> building_at(const simulation::World& world,
                                      std::optional<simulation::Cell> cell) {
  if (!cell) return std::nullopt;
  // Whatever building_owner_at returns is passed on; the empty result for a cell without a
  // building comes from it.
  return world.building_owner_at(*cell);
}

std::vector<std::string> inspection_lines(const simulation::World& world,
                                          simulation::RulesProfile rules,
                                          std::optional<simulation::Cell> selected,
                                          BuildingVisuals visuals) {
  std::vector<std::string> lines;
  const std::optional<BuildingId> id = building_at(world, selected);
  // With no building selected, the panel shows only a prompt and the placed count.
  if (!id) {
    lines.push_back("Select a building or list entry");
    lines.push_back("Placed: " + number(std::uint64_t{placed_buildings(world).size()}));
    return lines;
  }
  const BuildingState& b = world.building(*id);
  // The heading joins the kind's name with the id as digits, followed by the building's cell.
  lines.push_back(std::string(object_name(b.kind)) + " #" + id_text(*id));
  lines.push_back("Cell " + number(std::int64_t{b.cell.x}) + ", " + number(std::int64_t{b.cell.y}));
  kind_lines(b, lines);
  visual_lines(b.kind, visuals, lines);
  // Courier lines are added only when production_rules accepts the profile; the kind and visual
  // lines come first in every case.
  if (production_rules(rules)) courier_lines(world, *id, lines);
  return lines;
}

}  // namespace dunmarrow::sandbox_ui
