// A reader of one JSON text, value by value, without building a tree: the caller asks for what it
// expects next and skips what it does not know. Any fault (a character out of place, a string cut
// short, a number out of range, nesting too deep) marks the reader failed, and every later call
// then fails too, so that a caller checks once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

struct JsonReader {
    const char* at;
    const char* end;
    bool failed = false;
    bool opened = false; // an object or array was just opened: its first member or item is next
};

JsonReader jsonReader(const char* text, std::size_t size);

// Whether only blanks are left.
bool jsonAtEnd(JsonReader& r);

// An object's members and an array's items, read as
//   if (jsonBeginObject(r)) { while (jsonNextMember(r, key, sizeof key)) { read the value } }
//   if (jsonBeginArray(r)) { while (jsonNextItem(r)) { read the value } }
// The loop ends at the closing bracket, or at a fault. A key too long for `keySize` is read as "".
bool jsonBeginObject(JsonReader& r);
bool jsonNextMember(JsonReader& r, char* key, std::size_t keySize);
bool jsonBeginArray(JsonReader& r);
bool jsonNextItem(JsonReader& r);

// A string into `out` as UTF-8, escapes decoded; fails when it does not fit in `size` bytes with
// its terminating zero, or holds a control character not written as an escape or malformed UTF-8.
bool jsonString(JsonReader& r, char* out, std::size_t size);
// A whole number from `low` to `high`, written without a fraction or an exponent.
bool jsonInteger(JsonReader& r, std::int64_t low, std::int64_t high, std::int64_t& out);
bool jsonUnsigned(JsonReader& r, std::uint64_t& out);
bool jsonBool(JsonReader& r, bool& out);
// Whether the next value is null, which is then read.
bool jsonNull(JsonReader& r);
// Reads over any one value.
bool jsonSkip(JsonReader& r);
