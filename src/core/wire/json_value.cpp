#include "core/wire/json_value.h"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <ranges>
#include <utility>

namespace zavo::json {

// Builds the tree from Boost.JSON's events. Boost's own tree would not do: it keeps no digits, and
// this version does not always round them to the nearest double.
class Value::Builder {
 public:
  using Piece = boost::json::string_view;
  using Status = boost::json::error_code;

  static constexpr std::size_t max_array_size = SIZE_MAX;
  static constexpr std::size_t max_object_size = SIZE_MAX;
  static constexpr std::size_t max_key_size = SIZE_MAX;
  static constexpr std::size_t max_string_size = SIZE_MAX;

  Value takeRoot() { return std::move(root_); }

  bool on_document_begin(Status&) { return true; }
  bool on_document_end(Status&) { return true; }
  bool on_comment_part(Piece, Status&) { return true; }
  bool on_comment(Piece, Status&) { return true; }

  bool on_array_begin(Status&) { return open<Array>(); }
  bool on_array_end(std::size_t, Status&) { return close(); }
  bool on_object_begin(Status&) { return open<Object>(); }
  bool on_object_end(std::size_t, Status&) { return close(); }

  bool on_key_part(Piece piece, std::size_t, Status&) { return collect(piece); }
  bool on_key(Piece last, std::size_t, Status&) {
    std::get<Object>(open_.back()->content_).push_back({.key = completed(last)});
    return true;
  }

  bool on_string_part(Piece piece, std::size_t, Status&) { return collect(piece); }
  bool on_string(Piece last, std::size_t, Status&) { return store(completed(last)); }

  bool on_number_part(Piece piece, Status&) { return collect(piece); }
  bool on_int64(std::int64_t, Piece last, Status&) { return store(Number{completed(last)}); }
  bool on_uint64(std::uint64_t, Piece last, Status&) { return store(Number{completed(last)}); }
  bool on_double(double, Piece last, Status&) { return store(Number{completed(last)}); }

  bool on_bool(bool value, Status&) { return store(value); }
  bool on_null(Status&) { return store(std::monostate()); }

 private:
  Value& nextSlot() {
    if (open_.empty()) return root_;
    if (auto* array = std::get_if<Array>(&open_.back()->content_)) return array->emplace_back();
    return std::get<Object>(open_.back()->content_).back().value;
  }

  bool store(auto content) {
    nextSlot().content_ = std::move(content);
    return true;
  }

  template <class Container>
  bool open() {
    open_.push_back(&nextSlot());
    open_.back()->content_.emplace<Container>();
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool collect(Piece piece) {
    pieces_.append(piece.data(), piece.size());
    return true;
  }

  std::string completed(Piece last) {
    collect(last);
    return std::exchange(pieces_, {});
  }

  Value root_;
  // Outermost first. Only the last one grows, so the others stay where they are.
  std::vector<Value*> open_;
  std::string pieces_;
};

namespace {

// The canonical writer escapes every solidus, one character in 64 of a base64 text, and the parser
// reads a string with any escape in it byte by byte. A solidus needs no escape: without the
// backslash before it every value reads the same, and a document that was not valid stays so.
std::string withoutSolidusEscapes(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t escape = text.find('\\', at);
    if (escape == std::string_view::npos || escape + 1 == text.size()) {
      plain.append(text.substr(at));
      return plain;
    }
    plain.append(text.substr(at, escape - at));
    // Any other escape is kept whole, so that its second character is never taken for a start.
    if (text[escape + 1] != '/') plain.push_back('\\');
    plain.push_back(text[escape + 1]);
    at = escape + 2;
  }
}

}  // namespace

Value Value::parse(ByteView document) {
  boost::json::parse_options options;
  options.max_depth = maximumDepth;
  boost::json::basic_parser<Builder> parser(options);

  std::string plain;
  std::string_view text = asText(document);
  if (text.find("\\/") != std::string_view::npos) text = plain = withoutSolidusEscapes(text);
  boost::json::error_code error;
  const std::size_t used = parser.write_some(/*more=*/false, text.data(), text.size(), error);
  if (error) throw DecodingError("not JSON: " + error.message());
  if (used != text.size()) throw DecodingError("not JSON: trailing bytes");
  return parser.handler().takeRoot();
}

template <class Alternative>
const Alternative& Value::expect(const char* complaint) const {
  if (const auto* alternative = std::get_if<Alternative>(&content_)) return *alternative;
  throw DecodingError(isNull() ? "a required value is missing" : complaint);
}

bool Value::boolean() const { return expect<bool>("not a Boolean"); }

const std::string& Value::text() const { return expect<std::string>("not a string"); }

const std::vector<Value>& Value::elements() const { return expect<Array>("not an array"); }

const std::string& Value::numberText() const { return expect<Number>("not a number").text; }

void Value::requireObject() const { expect<Object>("not an object"); }

const Value& Value::operator[](std::string_view key) const {
  static const Value null;
  for (const Member& member : std::views::reverse(expect<Object>("not an object")))
    if (member.key == key) return member.value;
  return null;
}

}  // namespace zavo::json
