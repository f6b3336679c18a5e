// JsonWriter: a small streaming JSON writer for the harness dump. Objects and arrays are either
// inline (members separated by ", ") or one member a line, indented by two spaces a level of
// nesting; a nested one-a-line container closes right after its last member.
// Numbers get up to 4 decimals with trailing zeros trimmed; strings are escaped, and bytes that
// are not valid UTF-8 become U+FFFD so the output always parses. It does not check that the
// calls nest properly (the dump is its only caller); a close with nothing open is an assert.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harness {

// "1" for 1.0, "0.9023" for 0.90234375, "-0.5"; never "-0"; "null" when not finite.
std::string formatNumber(double value);
// The JSON string literal for `text`, quotes included.
std::string quoteString(std::string_view text);

class JsonWriter {
public:
    enum class Layout { Inline, Lines };

    void beginObject(Layout layout = Layout::Inline);
    void endObject();
    void beginArray(Layout layout = Layout::Inline);
    void endArray();
    // The key of the next member of the current object.
    void key(std::string_view name);

    void value(double number);
    void value(int number);
    void value(bool flag);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void null();

    const std::string& text() const { return out_; }

private:
    struct Level {
        Layout layout;
        int members = 0;
    };
    // Separator and indentation before a new value (not after a key).
    void beforeValue();
    void open(char bracket, Layout layout);
    void close(char bracket);

    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

} // namespace harness
