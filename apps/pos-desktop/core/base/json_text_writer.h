// JSON written straight into text, for the few results so large (the whole
// catalogue) that building a JSON value first costs more than reading the
// rows. The text reads back as the value the JSON library would write: the
// same escapes, numbers that parse to the same doubles (a whole number keeps
// its ".0"), null for NaN and infinities. A malformed UTF-8 byte is written
// as U+FFFD rather than failing the whole result.
//
// In the library's own form (`Form::library`) the text is byte for byte what
// the JSON library's dump writes (its number spelling, and its replacement
// of malformed UTF-8): the form of the records' page encoder, whose replies
// must not change by a byte. The default form keeps the shortest digits.
//
// One writer per result, on one thread. Commas come from the writer; the
// caller only pairs begin/end and gives a key before each member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace carbunex {

class JsonTextWriter {
 public:
  enum class Form { shortest, library };
  JsonTextWriter() = default;
  explicit JsonTextWriter(Form form) : form_(form) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  // A key known to need no escape (a plain ASCII member name written in the
  // code), put in without looking at its bytes.
  void plain_key(std::string_view name) {
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    need_comma_ = false;
  }

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(std::int64_t number);
  void value(std::int32_t number) { value(static_cast<std::int64_t>(number)); }
  void value(std::uint64_t number);
  void value(double number);
  void value(bool flag);
  void null();
  // A value already written as JSON text, put in as it is.
  void raw(std::string_view json);
  template <class T>
  void value(const std::optional<T>& v) {
    if (v) {
      value(*v);
    } else {
      null();
    }
  }

  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  // The text written so far, and a fresh start that keeps the room (for a
  // writer reused per part of a larger result).
  std::string_view text() const { return out_; }
  void clear() {
    out_.clear();
    need_comma_ = false;
  }
  std::string take() { return std::move(out_); }

 private:
  // A comma before every value but the first of its container; none after
  // a key.
  void separate() {
    if (need_comma_) out_ += ',';
    need_comma_ = true;
  }
  void write_string(std::string_view text);
  void write_library_string(std::string_view text);

  std::string out_;
  Form form_ = Form::shortest;
  bool need_comma_ = false;
};

}  // namespace carbunex
