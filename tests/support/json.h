// The tests' one reader of the JSON that the programs write: a report line
// {"key": value, ...} and its line end, read strictly. Strings keep their
// quotes and objects their braces, numbers stay as written, so that a test
// compares the bytes the program wrote.
#ifndef DORVEX_TEST_JSON_H
#define DORVEX_TEST_JSON_H

#include <string>
#include <utility>
#include <vector>

namespace json {

// The keys and values in the order written.
using Object = std::vector<std::pair<std::string, std::string>>;

// 0 when line is not one object of that shape ("key": value, ", " between
// them, "}\n" at the end).
bool parse(const std::string &line, Object *out);

// The value of key, or "<missing>".
std::string value(const Object &j, const std::string &key);
long long number(const Object &j, const std::string &key);

// The value of key in a report line, or "<missing>" (also when the line
// does not parse).
std::string field(const std::string &line, const std::string &key);

// A report line without what differs between two runs of the same machine
// (the times) and without the engine's own key, for comparing the plain
// loop with --fast; a line that does not parse is returned as it is.
std::string comparable(const std::string &line);

} // namespace json

#endif
