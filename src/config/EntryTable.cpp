/*
 * Stores the entries in an array of slots whose size is zero or a power of two, starting at 4 and
 * doubling. Adding, finding and replacing all go through probe, which gives the slot of an ID or
 * the free slot where it belongs. A slot is free exactly when its entry pointer is null. Since
 * slot order is also the order that callers see, growth and removal, which re-place entries, can
 * change that order.
 */
#include "config/EntryTable.h"

#include "config/ConfigurationData.h"
#include "protection/Errors.h"

#include <utility>

namespace velto {

namespace {

// Hash of the stored files' writer: the ID's low 31 bits plus one, kept to 31 bits.
std::size_t hashOf(std::int32_t id) {
    const auto bits = static_cast<std::uint32_t>(id);
    // ID 0 gives 1 and ID 7 gives 8; 0x7FFFFFFF plus one would need the 32nd bit, so the second
    // mask brings it to 0.
    return ((bits & 0x7FFFFFFFu) + 1u) & 0x7FFFFFFFu;
}

} // namespace

// Defined here rather than in the header, where the entry type is incomplete and unique_ptr could
// not delete it.
TDbSettingsTable::TDbSettingsTable() = default;
TDbSettingsTable::~TDbSettingsTable() = default;

// Needs at least one slot, and a power-of-two size for the mask to work as a remainder. With 4
// slots, ID 1 hashes to 2; ID 5 hashes to 6, also lands on slot 2, and moves on to 3.
std::size_t TDbSettingsTable::probe(std::int32_t id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hashOf(id) & mask;
    // At most half the slots are taken, so a free slot ends every search.
    while (slots_[i].entry && slots_[i].id != id) {
        i = (i + 1) & mask;
    }
    return i;
}

void TDbSettingsTable::grow() {
    std::vector<Slot> old(slots_.empty() ? 4 : slots_.size() * 2);
    // The swap comes first so that probe searches the new, larger array while old keeps the
    // entries.
    old.swap(slots_);
    // Old entries are re-placed in ascending order of their old slots.
    for (auto& slot : old) {
        if (slot.entry) {
            slots_[probe(slot.id)] = std::move(slot);
        }
    }
}

void TDbSettingsTable::Add(std::int32_t id, std::unique_ptr<TDbConnectionSettings> entry) {
    // Growth comes before the duplicate check and stays when the add fails.
    if (count_ >= slots_.size() / 2) {
        grow();
    }
    Slot& slot = slots_[probe(id)];
    if (slot.entry) {
        throw EListError("Duplicates not allowed");
    }
    slot.id = id;
    slot.entry = std::move(entry);
    ++count_;
}

[[noreturn]] static void failMissing(std::int32_t id) {
    throw EArgumentException("TRestServerConfiguration: No configuration with ID=\"" + std::to_string(id) +
                             "\" found");
}

std::unique_ptr<TDbConnectionSettings>
TDbSettingsTable::Replace(std::int32_t id, std::unique_ptr<TDbConnectionSettings> entry) {
    if (!Find(id)) {
        failMissing(id);
    }
    // The new entry takes over the same slot, so the order stays as it was. It must not be null,
    // since that would mark the slot as free.
    return std::exchange(slots_[probe(id)].entry, std::move(entry));
}

std::unique_ptr<TDbConnectionSettings> TDbSettingsTable::Remove(std::int32_t id) {
    if (!Find(id)) {
        failMissing(id);
    }
    // Just emptying the slot would break searches that pass over it: with ID 1 in slot 2 and ID 5
    // in slot 3, freeing slot 2 would hide ID 5. All the others are therefore added again to an
    // empty table, which may end up smaller.
    std::vector<Slot> old;
    old.swap(slots_);
    count_ = 0;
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
    if (slots_.empty()) {
        return nullptr;
    }
    return slots_[probe(id)].entry.get();
}

void TDbSettingsTable::Clear() {
    // With no slots left, the next Add starts again at 4, as in a new table.
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
}

std::vector<std::int32_t> TDbSettingsTable::Keys() const {
    std::vector<std::int32_t> keys;
    keys.reserve(count_);
    ForEach([&](std::int32_t id, const TDbConnectionSettings&) { keys.push_back(id); });
    return keys;
}

// The table keeps ownership. Growth moves only the owning pointers, so these addresses stay valid
// until their entry is removed, replaced or cleared.
std::vector<TDbConnectionSettings*> TDbSettingsTable::Values() const {
    std::vector<TDbConnectionSettings*> values;
    values.reserve(count_);
    for (const auto& slot : slots_) {
        if (slot.entry) {
            values.push_back(slot.entry.get());
        }
    }
    return values;
}

TDbSettingsCollection::iterator::iterator(const TDbSettingsTable* table, std::size_t slot)
    : table_(table), slot_(slot) {
    // Makes begin() land on the first taken slot; for end() the position is already past the last
    // slot and stays there.
    skipEmpty();
}

void TDbSettingsCollection::iterator::skipEmpty() {
    while (slot_ < table_->slots_.size() && !table_->slots_[slot_].entry) {
        ++slot_;
    }
}

TDbConnectionSettings& TDbSettingsCollection::iterator::operator*() const {
    return *table_->slots_[slot_].entry;
}

TDbSettingsCollection::iterator& TDbSettingsCollection::iterator::operator++() {
    ++slot_;
    skipEmpty();
    return *this;
}

TDbSettingsCollection::iterator TDbSettingsCollection::begin() const {
    return iterator(table_, 0);
}
TDbSettingsCollection::iterator TDbSettingsCollection::end() const {
    return iterator(table_, table_->slots_.size());
}
std::size_t TDbSettingsCollection::Count() const {
    return table_->Count();
}

} // namespace velto
