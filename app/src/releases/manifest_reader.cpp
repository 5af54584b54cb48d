/*
 * Turns JSON text into the catalog's plain records in a single pass, checking shape and types on
 * the way. Each public reader gives read_into the address of an empty record or list, and the JSON
 * reader's events then ask a stack of frames where each value belongs. An event stores its value,
 * opens a frame or leaves an error text and stops the parse. Unknown keys are skipped with all
 * they contain, while missing and repeated record fields are errors. A number too large for a
 * double leads to a second parse over rewritten text.
 */
#include "releases/manifest_reader.hpp"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

namespace {

// A document tree cannot tell a repeated key, "1.0" from "1" or a record's array
// form from a list, so the records are filled straight from the reader's events:
// a stack of frames says where the next value goes and what it must be.

using GamesMap = std::unordered_map<std::string, PackageDescriptor>;

struct RecordInfo;

// Does not own its target. The pointer carries no type, so `info` must describe the very record
// that `target` points to; its field function casts the pointer back without a check.
struct RecordRef {
  void* target;
  const RecordInfo* info;
};

struct SkipSlot {};

// Where the next value goes, and so what it may be.
using Slot = std::variant<SkipSlot, std::string*, std::uint64_t*, RecordRef, GamesMap*,
                          std::vector<PackagePart>*>;

// The description that drives one record type. A key's position in `keys` is its index in `field`,
// its bit in Frame::seen and its place in the array form, so all of these change together. Unused
// places in `keys` stay empty and lie beyond key_count, so the loops never compare against them.
struct RecordInfo {
  std::string_view name;  // as the descriptions name it: "struct Manifest"
  std::array<std::string_view, 4> keys;
  std::size_t key_count;
  Slot (*field)(void* target, std::size_t index);
};

// As an array, ["a.bin", 5, "ab"] fills path, size and sha256 in this order.
const RecordInfo part_info{
    "struct PackagePart", {"path", "size", "sha256"}, 3, [](void* target, std::size_t index) {
      auto& record = *static_cast<PackagePart*>(target);
      if (index == 0) return Slot{&record.path};
      if (index == 1) return Slot{&record.size};
      return Slot{&record.sha256};
    }};

const RecordInfo descriptor_info{"struct PackageDescriptor",
                                 {"version", "size", "sha256", "parts"},
                                 4,
                                 [](void* target, std::size_t index) {
                                   auto& record = *static_cast<PackageDescriptor*>(target);
                                   if (index == 0) return Slot{&record.version};
                                   if (index == 1) return Slot{&record.size};
                                   if (index == 2) return Slot{&record.sha256};
                                   return Slot{&record.parts};
                                 }};

// "launcher" is a nested record and hands on its own description; "games" is a map whose keys are
// free, so its entries get theirs in CatalogEvents::key.
const RecordInfo manifest_info{
    "struct Manifest", {"serial", "launcher", "games"}, 3, [](void* target, std::size_t index) {
      auto& record = *static_cast<Manifest*>(target);
      if (index == 0) return Slot{&record.serial};
      if (index == 1) return Slot{RecordRef{&record.launcher, &descriptor_info}};
      return Slot{&record.games};
    }};

const RecordInfo envelope_info{
    "struct ManifestEnvelope", {"payload", "signature"}, 2, [](void* target, std::size_t index) {
      auto& record = *static_cast<ManifestEnvelope*>(target);
      return index == 0 ? Slot{&record.payload} : Slot{&record.signature};
    }};

// Completes the "expected ..." half of a type error. The visitor needs an overload for each kind
// of slot, or std::visit does not compile.
std::string expectation(const Slot& slot) {
  struct Visitor {
    std::string operator()(SkipSlot) const { return "any value"; }
    std::string operator()(std::string*) const { return "a string"; }
    std::string operator()(std::uint64_t*) const { return "u64"; }
    std::string operator()(const RecordRef& record) const { return std::string(record.info->name); }
    std::string operator()(GamesMap*) const { return "a map"; }
    std::string operator()(std::vector<PackagePart>*) const { return "a sequence"; }
  };
  return std::visit(Visitor{}, slot);
}

// Receives the JSON reader's events; returning false from one stops the parse, with the reason in
// error(). Values are written into the target at once, so a failed parse can leave it half filled,
// and the callers return the failure instead of the record. An instance serves one parse, because
// its frames and error are not reset.
class CatalogEvents {
 public:
  using json = nlohmann::json;

  explicit CatalogEvents(Slot root) : root_(root) {}

  const std::string& error() const { return error_; }
  bool number_overflow() const { return number_overflow_; }

  bool null() { return scalar("null"); }
  bool boolean(bool value) { return scalar(value ? "boolean `true`" : "boolean `false`"); }
  bool number_integer(json::number_integer_t value) {
    // Only negative values (minus zero included) arrive here: refused for counts.
    return scalar("integer `" + (value == 0 ? std::string("-0") : std::to_string(value)) + "`");
  }
  bool number_float(json::number_float_t, const std::string& text) {
    // Fractions, exponents and values above 2^64-1 arrive as floats: refused.
    return scalar("floating point `" + text + "`");
  }
  // Non-negative whole numbers up to 2^64-1 arrive here, the one event that can fill a count: `5`
  // is stored, while `5.0` goes to number_float and is refused.
  bool number_unsigned(json::number_unsigned_t value) {
    auto slot = next_slot();
    if (!slot) return false;
    if (auto* count = std::get_if<std::uint64_t*>(&*slot)) {
      **count = value;
      return true;
    }
    return std::holds_alternative<SkipSlot>(*slot) ||
           mismatch("integer `" + std::to_string(value) + "`", *slot);
  }
  bool string(std::string& value) {
    auto slot = next_slot();
    if (!slot) return false;
    if (auto* text = std::get_if<std::string*>(&*slot)) {
      **text = std::move(value);
      return true;
    }
    return std::holds_alternative<SkipSlot>(*slot) || mismatch("string", *slot);
  }
  bool binary(json::binary_t&) { return scalar("bytes"); }

  // The skipped check must come before next_slot: a container nested in a skipped value only
  // raises the depth, and a second frame for it would upset that count. A record may open as an
  // object or an array, the game map only as an object.
  bool start_object(std::size_t) {
    if (in_skipped_value()) return true;
    auto slot = next_slot();
    if (!slot) return false;
    if (std::holds_alternative<SkipSlot>(*slot)) {
      frames_.push_back(Frame{Frame::skipped});
    } else if (auto* record = std::get_if<RecordRef>(&*slot)) {
      frames_.push_back(Frame{Frame::record_fields, *record});
    } else if (auto* games = std::get_if<GamesMap*>(&*slot)) {
      Frame frame{Frame::game_map};
      frame.games = *games;
      frames_.push_back(frame);
    } else {
      return mismatch("map", *slot);
    }
    return true;
  }

  // Sets `pending` for the one value that follows the key. The top frame exists and belongs to an
  // object, since start_object either pushed it or deepened a skipped one.
  bool key(std::string& name) {
    Frame& top = frames_.back();
    if (top.kind == Frame::skipped) return true;
    if (top.kind == Frame::game_map) {
      // Of two equal ids the later one wins: start its descriptor afresh.
      PackageDescriptor& descriptor = (*top.games)[name];
      descriptor = PackageDescriptor{};
      // The pointer stays good while more games are added, because an unordered_map does not move
      // its elements when it grows.
      top.pending = RecordRef{&descriptor, &descriptor_info};
      return true;
    }
    const RecordInfo& info = *top.record.info;
    // A key that matches no field keeps this slot, so its value is read and dropped.
    top.pending = SkipSlot{};
    for (std::size_t index = 0; index < info.key_count; ++index) {
      if (info.keys[index] != name) continue;
      // Only known keys are tracked: a second "size" is an error, while an unknown key may repeat.
      if (top.seen & (1u << index)) return failure("duplicate field `" + name + "`");
      top.seen |= 1u << index;
      top.pending = info.field(top.record.target, index);
      break;
    }
    return true;
  }

  bool end_object() {
    Frame& top = frames_.back();
    if (top.kind == Frame::skipped) return leave_skipped();
    if (top.kind == Frame::record_fields) {
      const RecordInfo& info = *top.record.info;
      // Every field is required. The first one absent in `keys` order is named, so an empty object
      // for a part reports `path`.
      for (std::size_t index = 0; index < info.key_count; ++index) {
        if (!(top.seen & (1u << index))) {
          return failure("missing field `" + std::string(info.keys[index]) + "`");
        }
      }
    }
    frames_.pop_back();
    return true;
  }

  bool start_array(std::size_t) {
    if (in_skipped_value()) return true;
    auto slot = next_slot();
    if (!slot) return false;
    if (std::holds_alternative<SkipSlot>(*slot)) {
      frames_.push_back(Frame{Frame::skipped});
    } else if (auto* record = std::get_if<RecordRef>(&*slot)) {
      frames_.push_back(Frame{Frame::record_elements, *record});
    } else if (auto* parts = std::get_if<std::vector<PackagePart>*>(&*slot)) {
      Frame frame{Frame::part_list};
      frame.parts = *parts;
      frames_.push_back(frame);
    } else {
      return mismatch("sequence", *slot);
    }
    return true;
  }

  bool end_array() {
    Frame& top = frames_.back();
    if (top.kind == Frame::skipped) return leave_skipped();
    // Catches an array that is too short; next_slot has already refused one that is too long. A
    // list of parts may have any length, including none.
    if (top.kind == Frame::record_elements && top.next != top.record.info->key_count) {
      return wrong_length(top);
    }
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) {
    // The flag separates this fault from the others, because it alone makes read_into try again.
    number_overflow_ = fault.id == 406;
    error_ = fault.what();
    return false;
  }

 private:
  // One open container, or a whole skipped value however deeply it nests. The fields that matter
  // depend on `kind`; the others keep their defaults.
  struct Frame {
    enum Kind { record_fields, record_elements, game_map, part_list, skipped } kind;
    RecordRef record{};
    unsigned seen = 0;      // record_fields: keys met so far, one bit each
    Slot pending{};         // record_fields, game_map: where the member's value goes
    std::size_t next = 0;   // record_elements: index of the next element
    std::size_t depth = 1;  // skipped: open containers inside the skipped value
    GamesMap* games = nullptr;
    std::vector<PackagePart>* parts = nullptr;
  };

  bool failure(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool mismatch(const std::string& found, const Slot& slot) {
    return failure("invalid type: " + found + ", expected " + expectation(slot));
  }

  bool wrong_length(const Frame& frame) {
    const RecordInfo& info = *frame.record.info;
    return failure("invalid length " + std::to_string(frame.next) + ", expected " +
                   std::string(info.name) + " with " + std::to_string(info.key_count) +
                   " elements");
  }

  // For values that no record field accepts: they pass where the value is skipped and are a type
  // error elsewhere.
  bool scalar(const std::string& found) {
    auto slot = next_slot();
    if (!slot) return false;
    return std::holds_alternative<SkipSlot>(*slot) || mismatch(found, *slot);
  }

  // Containers nested in a skipped value only move its depth.
  bool in_skipped_value() {
    if (frames_.empty() || frames_.back().kind != Frame::skipped) return false;
    ++frames_.back().depth;
    return true;
  }

  // Serves both closing events. For a skipped [{}] the depth goes 1, 2, 1, 0, and at 0 the frame
  // leaves, so the next key belongs to the enclosing record again.
  bool leave_skipped() {
    if (--frames_.back().depth == 0) frames_.pop_back();
    return true;
  }

  // Call it once per value, as it has effects: it moves on in a record's array form and appends to
  // a part list. No frame means the outermost value, which goes to the root. An empty result means
  // the error text is already set.
  std::optional<Slot> next_slot() {
    if (frames_.empty()) return root_;
    Frame& top = frames_.back();
    switch (top.kind) {
      case Frame::record_fields:
      case Frame::game_map:
        return top.pending;
      case Frame::record_elements:
        if (top.next == top.record.info->key_count) {
          // Counts the surplus element so that the message is right: a fourth element in a part
          // gives "invalid length 4, expected struct PackagePart with 3 elements". Reading stops
          // there, however many follow.
          ++top.next;
          wrong_length(top);
          return std::nullopt;
        }
        return top.record.info->field(top.record.target, top.next++);
      case Frame::part_list:
        top.parts->emplace_back();
        // The next emplace_back may move the parts and invalidate this pointer, but by then this
        // part has been read to its end.
        return Slot{RecordRef{&top.parts->back(), &part_info}};
      case Frame::skipped:
        break;
    }
    return SkipSlot{};
  }

  Slot root_;
  std::vector<Frame> frames_;
  std::string error_;
  bool number_overflow_ = false;
};

// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, the number grammar of JSON.
bool is_json_number(std::string_view token) {
  std::size_t at = 0;
  // Moves past a run of digits and tells whether there was at least one, which is what refuses
  // "-", "1." and "1e".
  auto digits = [&] {
    std::size_t start = at;
    while (at < token.size() && token[at] >= '0' && token[at] <= '9') ++at;
    return at > start;
  };
  if (at < token.size() && token[at] == '-') ++at;
  // A leading zero stands alone: for "01" the scan stops at the 1, and the final length check
  // refuses it.
  if (at < token.size() && token[at] == '0') {
    ++at;
  } else if (!digits()) {
    return false;
  }
  if (at < token.size() && token[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == token.size();
}

// JSON numbers always use ".", whatever the process locale says: the window
// toolkit takes the user's locale at start, and pt_BR reads "," instead.
double read_json_double(const std::string& token) {
  // Created once and kept for the life of the process. Without it, a locale with a decimal comma
  // would read "1.0e999" as 1, and the overflow would go unnoticed.
  static const locale_t c_numbers = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  if (c_numbers == nullptr) return std::strtod(token.c_str(), nullptr);
  return strtod_l(token.c_str(), nullptr, c_numbers);
}

// The JSON reader refuses a number too large for a double even inside a member
// that is skipped, where any well-formed value must pass. Such tokens are
// rewritten as "0.0" padded with blanks: still refused where a count is read.
std::string tame_overflowing_numbers(std::string_view bytes) {
  std::string text(bytes);
  std::size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"') {
      // Digits inside strings must stay as they are. The character after a backslash is stepped
      // over, so an escaped quote does not end the string.
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      ++at;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t end = at;
      while (end < text.size() &&
             std::string_view("0123456789+-.eE").find(text[end]) != std::string_view::npos) {
        ++end;
      }
      std::string token = text.substr(at, end - at);
      // A malformed run such as "1-2" is left alone for the JSON reader to refuse.
      if (is_json_number(token) && !std::isfinite(read_json_double(token))) {
        // "0.0" arrives as a float, whereas a plain "0" would be stored as a count. The padding
        // keeps the length, so `end` and later error positions still hold. The subtraction cannot
        // wrap, since the shortest number that overflows has five characters: "9e308" becomes
        // "0.0" and two blanks.
        text.replace(at, end - at, "0.0" + std::string(end - at - 3, ' '));
      }
      at = end;
    } else {
      ++at;
    }
  }
  return text;
}

// Both checks ahead of the parse refuse text that the JSON reader would let through.
Status read_into(std::string_view bytes, Slot root) {
  // A byte order mark is not JSON white space; the JSON reader would skip it.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return fail("expected value at line 1 column 1");
  }
  // The JSON reader takes a NUL byte for the end of its input and would accept
  // whatever follows; no JSON text holds one, outside strings or inside.
  if (std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    return fail("NUL byte at offset " + std::to_string(nul));
  }
  auto run = [root](std::string_view text, bool& overflow) -> Status {
    CatalogEvents events(root);
    bool read = false;
    try {
      read = nlohmann::json::sax_parse(text.begin(), text.end(), &events);
    } catch (const std::exception& fault) {
      // An exception leaves `overflow` false, so no second parse follows.
      return fail(fault.what());
    }
    overflow = events.number_overflow();
    if (!read) return fail(events.error());
    return {};
  };
  bool overflow = false;
  Status status = run(bytes, overflow);
  if (status.ok() || !overflow) return status;
  std::string tamed = tame_overflowing_numbers(bytes);
  return run(tamed, overflow);
}

// `info` must be the description of Record itself; the compiler cannot check this, because the
// address travels on as void*.
template <class Record>
Result<Record> read_record(std::string_view bytes, const RecordInfo& info) {
  Record record{};
  Status status = read_into(bytes, RecordRef{&record, &info});
  if (!status) return status.failure();
  return record;
}

}  // namespace

Result<ManifestEnvelope> read_manifest_envelope(std::string_view bytes) {
  return read_record<ManifestEnvelope>(bytes, envelope_info);
}

// Values are checked for type only: a size of 0 or an empty part list reads without error.
Result<Manifest> read_manifest(std::string_view bytes) {
  return read_record<Manifest>(bytes, manifest_info);
}

Result<PackageDescriptor> read_package_descriptor(std::string_view bytes) {
  return read_record<PackageDescriptor>(bytes, descriptor_info);
}

Result<std::vector<PackagePart>> read_package_parts(std::string_view bytes) {
  std::vector<PackagePart> parts;
  // The list itself is the root here, so the text must be an array; an object is refused with
  // "expected a sequence".
  Status status = read_into(bytes, Slot{&parts});
  if (!status) return status.failure();
  return parts;
}

}  // namespace velmora
