// Two configuration files of arbitrary bytes (cut by "\n--8<--\n"), compared both ways. A file
// equals itself; from A to B and from B to A the same places change, with added and removed
// entries swapped; every change names a place by a path the other commands take.
#include "FuzzParts.h"
#include "FuzzSupport.h"
#include "config/model/ConfigEdits.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using velto::TFieldChange;

bool load(velto::TRestServerConfiguration& configuration, velto::fuzz::MemoryFile& file,
          std::string_view bytes) {
    try {
        configuration.LoadConfiguration(
            file.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return true;
    } catch (const velto::Exception&) {
        return false;
    }
}

[[noreturn]] void fail(const char* what, const std::string& where) {
    std::fprintf(stderr, "%s: %s\n", what, where.c_str());
    std::abort();
}

std::map<std::string, TFieldChange::Kind> places(const std::vector<TFieldChange>& changes) {
    std::map<std::string, TFieldChange::Kind> result;
    for (const TFieldChange& change : changes) {
        if (change.where != "version") {
            velto::ParseFieldPath(change.where); // throws for a place no command takes
        }
        if (!result.emplace(change.where, change.kind).second) {
            fail("a place changes twice", change.where);
        }
        (void)velto::ChangeText(change);
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::InstallTestKeysOnce();
    static velto::fuzz::MemoryFile fileA, fileB;
    const auto [a, b] = velto::fuzz::SplitInput(data, size);
    velto::TRestServerConfiguration first, second;
    if (!load(first, fileA, a) || !load(second, fileB, b)) {
        return 0;
    }
    if (!velto::CompareConfigurations(first, first).empty()) {
        fail("a file differs from itself", "");
    }
    const auto forth = places(velto::CompareConfigurations(first, second));
    const auto back = places(velto::CompareConfigurations(second, first));
    if (forth.size() != back.size()) {
        fail("the two ways differ in size", "");
    }
    for (const auto& [where, kind] : forth) {
        const auto other = back.find(where);
        const auto mirrored = kind == TFieldChange::Kind::Added     ? TFieldChange::Kind::Removed
                              : kind == TFieldChange::Kind::Removed ? TFieldChange::Kind::Added
                                                                    : kind;
        if (other == back.end() || other->second != mirrored) {
            fail("not mirrored", where);
        }
    }
    return 0;
}
