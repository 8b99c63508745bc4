// A text of at most N characters, stored in place like a length-prefixed
// string: assigning or appending more keeps the first N characters and drops
// the rest. Characters are code page 437 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Ctrl-Z (1Ah): in a DOS text file, the end of the file before its physical
// end.
constexpr unsigned char CtrlZ = 0x1A;

// ASCII case: only A..Z and a..z change; code page 437's letters above 127
// are kept as they are.
constexpr unsigned char AsciiUpper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}
constexpr unsigned char AsciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) { return static_cast<char>(AsciiUpper(static_cast<unsigned char>(c))); }
constexpr char AsciiLower(char c) { return static_cast<char>(AsciiLower(static_cast<unsigned char>(c))); }

template <std::size_t N>
class Text {
public:
    static constexpr std::size_t Capacity = N;

    Text() = default;
    Text(std::string_view s) { assign(s); }
    Text(const char* s) { assign(std::string_view(s)); }
    Text(const std::string& s) { assign(std::string_view(s)); }
    template <std::size_t M>
    Text(const Text<M>& other) {
        assign(other.view());
    }

    Text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    Text& operator=(const char* s) {
        assign(std::string_view(s));
        return *this;
    }
    Text& operator=(const std::string& s) {
        assign(std::string_view(s));
        return *this;
    }
    template <std::size_t M>
    Text& operator=(const Text<M>& other) {
        assign(other.view());
        return *this;
    }

    void assign(std::string_view s) {
        length_ = s.size() < N ? s.size() : N;
        for (std::size_t i = 0; i < length_; ++i) chars_[i] = static_cast<unsigned char>(s[i]);
    }

    Text& append(std::string_view s) {
        for (char c : s) {
            if (length_ == N) break;
            chars_[length_++] = static_cast<unsigned char>(c);
        }
        return *this;
    }
    Text& append(unsigned char c) {
        if (length_ < N) chars_[length_++] = c;
        return *this;
    }
    template <std::size_t M>
    Text& append(const Text<M>& other) {
        return append(other.view());
    }

    Text& operator+=(std::string_view s) { return append(s); }
    template <std::size_t M>
    Text& operator+=(const Text<M>& other) {
        return append(other.view());
    }

    std::size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    void clear() { length_ = 0; }

    // Characters are read as unsigned bytes so that codes above 127 never
    // turn negative.
    unsigned char operator[](std::size_t i) const { return chars_[i]; }
    unsigned char& operator[](std::size_t i) { return chars_[i]; }
    unsigned char back() const { return chars_[length_ - 1]; }

    // Keeps the first n characters (n larger than the length changes nothing).
    void truncate(std::size_t n) {
        if (n < length_) length_ = n;
    }
    void erase(std::size_t pos, std::size_t count = 1) {
        if (pos >= length_) return;
        if (count > length_ - pos) count = length_ - pos;
        for (std::size_t i = pos; i + count < length_; ++i) chars_[i] = chars_[i + count];
        length_ -= count;
    }
    // Inserts one character at pos; when the text is full the last character
    // falls off the end.
    void insert(std::size_t pos, unsigned char c) {
        if (pos > length_ || pos >= N) return;
        std::size_t last = length_ < N ? length_ : N - 1;
        for (std::size_t i = last; i > pos; --i) chars_[i] = chars_[i - 1];
        chars_[pos] = c;
        if (length_ < N) ++length_;
    }

    std::string_view view() const { return std::string_view(reinterpret_cast<const char*>(chars_.data()), length_); }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }

    template <std::size_t M>
    bool operator==(const Text<M>& other) const {
        return view() == other.view();
    }
    bool operator==(std::string_view s) const { return view() == s; }

private:
    std::array<unsigned char, N> chars_{};
    std::size_t length_ = 0;
};

// A copy in which a..z become A..Z; every other code is kept.
template <typename TextType>
TextType UpCaseStr(const TextType& text) {
    TextType upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i) upper[i] = AsciiUpper(upper[i]);
    return upper;
}

}  // namespace platform
