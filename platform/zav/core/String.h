#pragma once

#include <compare>
#include <cstdarg>
#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <zav/core/Ptr.h>
#include <zav/core/Types.h>

namespace Zav {

/// A text of any bytes. Copies share their characters, and the empty text allocates nothing.
class String {
 public:
  /// A parser's cursor. It is no plain pointer, or a constructor from two C strings could not be
  /// told from a parser.
  using IteratorConst = std::span<char const>::iterator;

  String() = default;
  String(char const* text) : String(std::string_view(text != nullptr ? text : "")) {}
  String(std::string text);
  explicit String(std::string_view text) : String(std::string(text)) {}

  operator std::string_view() const { return view(); }
  std::string_view view() const { return data_ ? std::string_view(data_->text) : ""; }

  /// Ends in a zero byte, but may hold one earlier too.
  char const* charPtr() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return !data_; }

  IteratorConst begin() const { return std::span(view()).begin(); }
  IteratorConst end() const { return begin() + static_cast<std::ptrdiff_t>(size()); }

  /// As much of the range as lies within the text.
  String substr(std::size_t start, std::size_t length = std::string_view::npos) const;
  String& operator+=(String const& tail) { return *this = *this + tail; }
  String& append(String const& tail) { return *this += tail; }
  U32 hash() const;

  friend String operator+(String const& head, String const& tail) { return join(head, tail); }
  friend bool operator==(String const& a, String const& b) { return a.view() == b.view(); }
  friend auto operator<=>(String const& a, String const& b) { return a.view() <=> b.view(); }

 private:
  struct Data : VFPtrInterface {
    explicit Data(std::string characters) : text(std::move(characters)) {}
    void destroy() const;

    void acquire() const { addReference(); }
    void release() const {
      if (dropReference()) destroy();
    }
    friend void intrusive_ptr_add_ref(Data const* data) { data->acquire(); }
    friend void intrusive_ptr_release(Data const* data) { data->release(); }

    std::string const text;
  };

  static String join(String const& head, String const& tail);

  Ptr<Data const> data_;  // null exactly when the text is empty
};

/// The text that names an entity.
class Name : public String {
 public:
  using String::String;
  Name() = default;
  Name(String text) : String(std::move(text)) {}
};

std::ostream& operator<<(std::ostream& stream, String const& text);

[[gnu::format(printf, 1, 2)]] String format(char const* pattern, ...);
[[gnu::format(printf, 1, 0)]] String vformat(char const* pattern, std::va_list arguments);

}  // namespace Zav
