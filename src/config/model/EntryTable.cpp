/*
 * A hash table from entry ID to an owned entry, using open addressing: a colliding ID moves on to
 * the next free slot, wrapping at the end. The slot count is zero or a power of two, and a slot is
 * free when its entry pointer is null. Iteration follows slot order rather than ID order, and
 * GetDbSettings relies on it to pick the first entry for ID 0. Changing the hash, the growth or
 * the order of re-insertion therefore changes what callers see.
 */
#include "config/model/EntryTable.h"

#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <algorithm>
#include <utility>

namespace velto {

namespace {

// Hash of the stored files' writer: the ID's low 31 bits plus one, kept to 31 bits.
std::size_t hashOf(std::int32_t id) {
    // Unsigned arithmetic keeps the addition from overflowing. ID 5 gives 6, while 2147483647 and
    // -1 both give 0 and are told apart by the ID in the slot.
    const auto bits = static_cast<std::uint32_t>(id);
    return ((bits & 0x7FFFFFFFu) + 1u) & 0x7FFFFFFFu;
}

} // namespace

TDbSettingsTable::TDbSettingsTable() = default;
// Defined here, where TDbConnectionSettings is complete, because destroying the slots deletes the
// entries.
TDbSettingsTable::~TDbSettingsTable() = default;

// Returns the slot holding the ID, or the free slot where it would go. FSlots must not be empty,
// or the mask would wrap. With 4 slots, IDs 2 and 6 both start at slot 3, so the second one goes
// to slot 0.
std::size_t TDbSettingsTable::probe(std::int32_t id) const {
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hashOf(id) & mask;
    // At most half the slots are taken, so a free slot ends every search.
    while (FSlots[i].entry && FSlots[i].id != id) {
        i = (i + 1) & mask;
    }
    return i;
}

void TDbSettingsTable::grow() {
    std::vector<Slot> old(FSlots.empty() ? 4 : FSlots.size() * 2);
    old.swap(FSlots);
    // Old entries are re-placed in ascending order of their old slots.
    for (auto& slot : old) {
        if (slot.entry) {
            FSlots[probe(slot.id)] = std::move(slot);
        }
    }
}

void TDbSettingsTable::Add(std::int32_t id, std::unique_ptr<TDbConnectionSettings> entry) {
    // Growth comes before the duplicate check and stays when the add fails.
    if (FCount >= FSlots.size() / 2) {
        grow();
    }
    Slot& slot = FSlots[probe(id)];
    if (slot.entry) {
        throw EListError("Duplicates not allowed");
    }
    slot.id = id;
    slot.entry = std::move(entry);
    ++FCount;
}

[[noreturn]] static void failMissing(std::int32_t id) {
    throw EArgumentException("TRestServerConfiguration: No configuration with ID=\"" + std::to_string(id) +
                             "\" found");
}

std::unique_ptr<TDbConnectionSettings>
TDbSettingsTable::Replace(std::int32_t id, std::unique_ptr<TDbConnectionSettings> entry) {
    // Without this check, probe would run on an empty table or return a free slot, which would
    // then be filled without raising FCount.
    if (!Find(id)) {
        failMissing(id);
    }
    return std::exchange(FSlots[probe(id)].entry, std::move(entry));
}

std::unique_ptr<TDbConnectionSettings> TDbSettingsTable::Remove(std::int32_t id) {
    if (!Find(id)) {
        failMissing(id);
    }
    // Emptying a single slot could cut off IDs that were pushed past it, so the remaining entries
    // are added to a fresh table in their old slot order. This can also shrink it: going from 3
    // entries to 2 leaves 4 slots instead of 8. The entries themselves don't move in memory.
    std::vector<Slot> old;
    old.swap(FSlots);
    FCount = 0;
    std::unique_ptr<TDbConnectionSettings> removed;
    for (auto& slot : old) {
        if (!slot.entry) {
            continue;
        }
        if (slot.id == id) {
            removed = std::move(slot.entry);
        } else {
            Add(slot.id, std::move(slot.entry));
        }
    }
    return removed;
}

bool TDbSettingsTable::ContainsKey(std::int32_t id) const {
    return Find(id) != nullptr;
}

TDbConnectionSettings* TDbSettingsTable::Find(std::int32_t id) const {
    if (FSlots.empty()) {
        return nullptr;
    }
    return FSlots[probe(id)].entry.get();
}

void TDbSettingsTable::Clear() {
    // Returns to the state without slots, so the next Add starts again at 4.
    FSlots.clear();
    FSlots.shrink_to_fit();
    FCount = 0;
}

std::vector<std::int32_t> TDbSettingsTable::Keys() const {
    std::vector<std::int32_t> keys;
    keys.reserve(FCount);
    ForEach([&](std::int32_t id, const TDbConnectionSettings&) { keys.push_back(id); });
    return keys;
}

std::vector<TDbConnectionSettings*> TDbSettingsTable::Values() const {
    std::vector<TDbConnectionSettings*> values;
    values.reserve(FCount);
    for (const auto& slot : FSlots) {
        if (slot.entry) {
            values.push_back(slot.entry.get());
        }
    }
    return values;
}

std::vector<const TDbConnectionSettings*> TDbSettingsTable::ValuesById() const {
    // Sorted by the IDs the slots hold, so that sorting reads none of the entries themselves.
    std::vector<std::pair<std::int32_t, const TDbConnectionSettings*>> byId;
    byId.reserve(FCount);
    ForEach([&](std::int32_t id, const TDbConnectionSettings& entry) { byId.emplace_back(id, &entry); });
    // IDs are unique, so there are no ties; the comparison is signed and puts negative IDs first.
    std::sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const TDbConnectionSettings*> values;
    values.reserve(byId.size());
    for (const auto& [id, entry] : byId) {
        values.push_back(entry);
    }
    return values;
}

TDbSettingsCollection::iterator::iterator(const TDbSettingsTable* table, std::size_t slot)
    : FTable(table), FSlot(slot) {
    skipEmpty();
}

void TDbSettingsCollection::iterator::skipEmpty() {
    // The bound is tested first, since the end iterator stands one past the last slot. An empty
    // table gives equal begin and end positions.
    while (FSlot < FTable->FSlots.size() && !FTable->FSlots[FSlot].entry) {
        ++FSlot;
    }
}

TDbConnectionSettings& TDbSettingsCollection::iterator::operator*() const {
    return *FTable->FSlots[FSlot].entry;
}

TDbSettingsCollection::iterator& TDbSettingsCollection::iterator::operator++() {
    // An iterator is just a slot number, so adding or removing entries during a loop can make it
    // skip or repeat some.
    ++FSlot;
    skipEmpty();
    return *this;
}

TDbSettingsCollection::iterator TDbSettingsCollection::begin() const {
    return iterator(FTable, 0);
}
TDbSettingsCollection::iterator TDbSettingsCollection::end() const {
    return iterator(FTable, FTable->FSlots.size());
}
std::size_t TDbSettingsCollection::Count() const {
    return FTable->Count();
}

} // namespace velto
