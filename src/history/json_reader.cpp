/*
 * Reads one JSON text value by value through a cursor over [at, end), building no tree. Each call
 * skips blanks, takes the token it expects, and on any mismatch sets the sticky failed flag
 * through fail, after which every entry point refuses to go on. The caller walks objects and
 * arrays: beginning one sets `opened`, which nextInside uses to tell the first member or item from
 * those that need a comma first. Strings are decoded into UTF-8 in the caller's buffer, numbers
 * are scanned to JSON's grammar before from_chars converts them, and unknown values are skipped
 * recursively.
 */
#include "history/json_reader.h"

#include "text/text.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// Deeper nesting than any record of the game holds is refused, so that a hand-made line cannot
// exhaust the stack.
constexpr int MaxDepth = 16;
// The code point decodeUtf8 leaves in c for bad input; readString takes it as a fault unless three
// bytes were read, since U+FFFD written in UTF-8 is itself three bytes.
constexpr char32_t Replacement = 0xFFFD;

// Returns false so that a caller can mark the reader and give up in one statement, `return
// fail(r)`.
bool fail(JsonReader& r) {
    r.failed = true;
    return false;
}

void skipBlanks(JsonReader& r) {
    while (r.at != r.end && (*r.at == ' ' || *r.at == '\t' || *r.at == '\n' || *r.at == '\r')) {
        ++r.at;
    }
}

// The next character after blanks, or 0 at the end; not read.
char peek(JsonReader& r) {
    skipBlanks(r);
    return r.at != r.end ? *r.at : '\0';
}

// The blanks before `c` are consumed by peek even when `c` is not found.
bool take(JsonReader& r, char c) {
    if (r.failed || peek(r) != c) {
        return fail(r);
    }
    ++r.at;
    return true;
}

bool takeWord(JsonReader& r, const char* word) {
    const std::size_t length = std::strlen(word);
    // The length check keeps memcmp inside [at, end) when the text ends in the middle of a word.
    if (r.failed || peek(r) == '\0' || static_cast<std::size_t>(r.end - r.at) < length ||
        std::memcmp(r.at, word, length) != 0) {
        return fail(r);
    }
    r.at += length;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Four digits, most significant first: "00e9" gives 0xE9. The cursor moves even on failure, which
// then fails the whole string.
bool readHex4(JsonReader& r, char32_t& out) {
    if (r.end - r.at < 4) {
        return false;
    }
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(*r.at++);
        if (digit < 0) {
            return false;
        }
        out = out << 4 | static_cast<char32_t>(digit);
    }
    return true;
}

// The code point of a \u escape (after the "\u"), a surrogate pair taken whole.
bool readUnicodeEscape(JsonReader& r, char32_t& out) {
    if (!readHex4(r, out) || isLowSurrogate(out)) {
        return false;
    }
    if (!isHighSurrogate(out)) {
        return true;
    }
    char32_t low = 0;
    if (r.end - r.at < 2 || r.at[0] != '\\' || r.at[1] != 'u') {
        return false;
    }
    r.at += 2;
    if (!readHex4(r, low) || !isLowSurrogate(low)) {
        return false;
    }
    out = combineSurrogates(out, low);
    return true;
}

// Called with the cursor just past the backslash; any letter but JSON's eight one-character
// escapes and 'u' fails.
bool readEscape(JsonReader& r, char32_t& out) {
    if (r.at == r.end) {
        return false;
    }
    switch (*r.at++) {
    case '"':
        out = '"';
        return true;
    case '\\':
        out = '\\';
        return true;
    case '/':
        out = '/';
        return true;
    case 'b':
        out = '\b';
        return true;
    case 'f':
        out = '\f';
        return true;
    case 'n':
        out = '\n';
        return true;
    case 'r':
        out = '\r';
        return true;
    case 't':
        out = '\t';
        return true;
    case 'u':
        return readUnicodeEscape(r, out);
    default:
        return false;
    }
}

// The characters of a number as JSON writes it, into [start, r.at); whether it has a fraction or
// an exponent.
bool scanNumber(JsonReader& r, const char*& start, bool& whole) {
    // peek skips the blanks first, so `start` lands on the number's first character.
    if (peek(r) == '\0') {
        return false;
    }
    start = r.at;
    whole = true;
    const auto digits = [&r] {
        const char* first = r.at;
        while (r.at != r.end && *r.at >= '0' && *r.at <= '9') {
            ++r.at;
        }
        return r.at != first;
    };
    if (*r.at == '-') {
        ++r.at;
    }
    // A leading zero is taken alone, as JSON allows no others: in "012" the scan stops after "0".
    if (r.at != r.end && *r.at == '0') {
        ++r.at;
    } else if (!digits()) {
        return false;
    }
    if (r.at != r.end && *r.at == '.') {
        ++r.at;
        whole = false;
        if (!digits()) {
            return false;
        }
    }
    // A fraction or an exponent makes the number not whole: "1.0" and "1e2" are both refused by
    // jsonInteger.
    if (r.at != r.end && (*r.at == 'e' || *r.at == 'E')) {
        ++r.at;
        whole = false;
        if (r.at != r.end && (*r.at == '+' || *r.at == '-')) {
            ++r.at;
        }
        if (!digits()) {
            return false;
        }
    }
    return true;
}

// A string, decoded into `out` (`size` bytes with the terminating zero), or only read over when
// `out` is null.
bool readString(JsonReader& r, char* out, std::size_t size) {
    if (!take(r, '"')) {
        return false;
    }
    std::size_t used = 0;
    while (r.at != r.end && *r.at != '"') {
        const auto byte = static_cast<unsigned char>(*r.at);
        if (byte >= 0x20 && byte < 0x80 && byte != '\\') {
            // Printable ASCII, the most of any line, as it is.
            if (out != nullptr) {
                // Two bytes keeps room for the terminating zero: with size 4, three ASCII
                // characters fit.
                if (used + 2 > size) {
                    return fail(r);
                }
                out[used++] = static_cast<char>(byte);
            }
            ++r.at;
            continue;
        }
        char32_t c = 0;
        if (*r.at == '\\') {
            ++r.at;
            if (!readEscape(r, c)) {
                return fail(r);
            }
        } else {
            if (byte < 0x20) {
                return fail(r); // a control character is written as an escape
            }
            const int length = decodeUtf8(r.at, static_cast<std::size_t>(r.end - r.at), &c);
            if (c == Replacement && length != 3) {
                return fail(r); // malformed UTF-8
            }
            r.at += length;
        }
        if (out == nullptr) {
            continue;
        }
        char bytes[4];
        const int length = encodeUtf8(c, bytes);
        // The same room rule for a longer character: one of three bytes needs used + 4 <= size.
        if (used + static_cast<std::size_t>(length) + 1 > size) {
            return fail(r);
        }
        std::memcpy(out + used, bytes, static_cast<std::size_t>(length));
        used += static_cast<std::size_t>(length);
    }
    // A string the text ends inside fails.
    if (r.at == r.end) {
        return fail(r);
    }
    ++r.at;
    if (out != nullptr) {
        out[used] = '\0';
    }
    return true;
}

bool skipValue(JsonReader& r, int depth) {
    // Each level of nesting adds one to depth, so values nested more than MaxDepth deep fail.
    if (depth > MaxDepth) {
        return fail(r);
    }
    switch (peek(r)) {
    case '{': {
        // One byte holds only "", so every other key counts as too long and jsonNextMember reads
        // over it, which is all a skip needs.
        char key[1];
        jsonBeginObject(r);
        while (jsonNextMember(r, key, sizeof key)) {
            // The result is not checked here: a fault sets failed, which ends the loop and is
            // returned below.
            skipValue(r, depth + 1);
        }
        return !r.failed;
    }
    case '[':
        jsonBeginArray(r);
        while (jsonNextItem(r)) {
            skipValue(r, depth + 1);
        }
        return !r.failed;
    case '"':
        return readString(r, nullptr, 0);
    case 't':
        return takeWord(r, "true");
    case 'f':
        return takeWord(r, "false");
    case 'n':
        return takeWord(r, "null");
    default: {
        const char* start = nullptr;
        bool whole = false;
        // scanNumber does not mark the reader itself, so a bad number is marked here.
        return scanNumber(r, start, whole) || fail(r);
    }
    }
}

// Where a member or an item follows: after the opening bracket none yet, else a comma first.
bool nextInside(JsonReader& r, char close) {
    if (r.failed) {
        return false;
    }
    const char c = peek(r);
    if (c == close) {
        ++r.at;
        r.opened = false;
        return false;
    }
    // opened is cleared on either path, so only the first call after a begin goes without a comma;
    // "{}" or "[]" closes at once above.
    const bool first = r.opened;
    r.opened = false;
    return first || take(r, ',');
}

} // namespace

// The reader holds pointers into `text`, which must outlive it.
JsonReader jsonReader(const char* text, std::size_t size) {
    return JsonReader{text, text + size, false};
}

bool jsonAtEnd(JsonReader& r) {
    // peek gives 0 both at the end and on a zero byte inside the text; comparing at with end tells
    // the two apart.
    return !r.failed && peek(r) == '\0' && r.at == r.end;
}

bool jsonBeginObject(JsonReader& r) {
    r.opened = take(r, '{');
    return r.opened;
}

bool jsonNextMember(JsonReader& r, char* key, std::size_t keySize) {
    if (!nextInside(r, '}')) {
        return false;
    }
    if (peek(r) != '"') {
        return fail(r);
    }
    // The copy lets the key be read again from its opening quote after a failed decode has set
    // failed.
    const JsonReader before = r;
    if (!readString(r, key, keySize)) {
        // A key too long to be one the caller knows: read over it, so that its value is skipped.
        r = before;
        if (!readString(r, nullptr, 0)) {
            return false;
        }
        if (keySize > 0) {
            key[0] = '\0';
        }
    }
    return take(r, ':');
}

bool jsonBeginArray(JsonReader& r) {
    r.opened = take(r, '[');
    return r.opened;
}

bool jsonNextItem(JsonReader& r) {
    return nextInside(r, ']');
}

bool jsonString(JsonReader& r, char* out, std::size_t size) {
    return size > 0 && readString(r, out, size);
}

bool jsonInteger(JsonReader& r, std::int64_t low, std::int64_t high, std::int64_t& out) {
    const char* start = nullptr;
    bool whole = false;
    if (r.failed || !scanNumber(r, start, whole) || !whole) {
        return fail(r);
    }
    std::int64_t value = 0;
    // from_chars converts exactly the scanned characters; a number beyond int64 gives an error and
    // fails, as does one outside [low, high].
    const auto [stop, error] = std::from_chars(start, r.at, value);
    if (error != std::errc{} || stop != r.at || value < low || value > high) {
        return fail(r);
    }
    out = value;
    return true;
}

bool jsonUnsigned(JsonReader& r, std::uint64_t& out) {
    const char* start = nullptr;
    bool whole = false;
    // A minus is refused before conversion, so even "-0" fails.
    if (r.failed || !scanNumber(r, start, whole) || !whole || *start == '-') {
        return fail(r);
    }
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(start, r.at, value);
    if (error != std::errc{} || stop != r.at) {
        return fail(r);
    }
    out = value;
    return true;
}

bool jsonBool(JsonReader& r, bool& out) {
    if (r.failed) {
        return false;
    }
    // Anything not starting with 't' is tried as "false", so any other value fails the reader.
    if (peek(r) == 't') {
        out = true;
        return takeWord(r, "true");
    }
    out = false;
    return takeWord(r, "false");
}

bool jsonNull(JsonReader& r) {
    // A value other than null returns false without marking the reader, so the caller can still
    // read it as something else.
    if (r.failed || peek(r) != 'n') {
        return false;
    }
    return takeWord(r, "null");
}

bool jsonSkip(JsonReader& r) {
    return !r.failed && skipValue(r, 0);
}
