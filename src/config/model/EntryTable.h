#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace velto {

class TDbConnectionSettings;
class TDbSettingsTable;

// Live view of the entries of a table in entry order; valid as long as the table.
class TDbSettingsCollection {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TDbConnectionSettings;
        using difference_type = std::ptrdiff_t;
        using pointer = TDbConnectionSettings*;
        using reference = TDbConnectionSettings&;

        iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& other) const { return FSlot == other.FSlot; }

    private:
        friend class TDbSettingsCollection;
        iterator(const TDbSettingsTable* table, std::size_t slot);
        void skipEmpty();
        const TDbSettingsTable* FTable = nullptr;
        std::size_t FSlot = 0;
    };

    explicit TDbSettingsCollection(const TDbSettingsTable& table) : FTable(&table) {}
    iterator begin() const;
    iterator end() const;
    std::size_t Count() const;

private:
    const TDbSettingsTable* FTable;
};

// Entry table keyed by configuration ID: an open-addressing hash table with linear
// probing whose slot order is the entry order of saved files and the editor's list.
class TDbSettingsTable {
public:
    TDbSettingsTable();
    ~TDbSettingsTable();
    TDbSettingsTable(const TDbSettingsTable&) = delete;
    TDbSettingsTable& operator=(const TDbSettingsTable&) = delete;

    // Takes ownership. Throws EListError "Duplicates not allowed" when the ID is present
    // (the entry is then freed, not kept).
    void Add(std::int32_t id, std::unique_ptr<TDbConnectionSettings> entry);
    bool ContainsKey(std::int32_t id) const;
    // Puts a new entry in the slot of the entry with the same ID, keeping the entry order, and
    // returns the old one. Throws EArgumentException when the ID is not in the table.
    std::unique_ptr<TDbConnectionSettings> Replace(std::int32_t id,
                                                   std::unique_ptr<TDbConnectionSettings> entry);
    // Takes the entry out and returns it. The others are added again, in their entry order, to an
    // empty table: the order is the one a table built from the remaining entries has. Throws
    // EArgumentException when the ID is not in the table.
    std::unique_ptr<TDbConnectionSettings> Remove(std::int32_t id);
    // nullptr when absent.
    TDbConnectionSettings* Find(std::int32_t id) const;
    void Clear();
    std::size_t Count() const { return FCount; }
    // Number of slots: 0, or a power of two of at least 4.
    std::size_t Capacity() const { return FSlots.size(); }

    // Enumerations in entry order.
    std::vector<std::int32_t> Keys() const;
    std::vector<TDbConnectionSettings*> Values() const; // also DbSettingsCollection
    // The entries sorted by ID.
    std::vector<const TDbConnectionSettings*> ValuesById() const;
    TDbSettingsCollection Collection() const { return TDbSettingsCollection(*this); }
    // Visits (id, entry) pairs in entry order without allocating.
    template <class F> void ForEach(F&& visit) const {
        for (const auto& slot : FSlots) {
            if (slot.entry) {
                visit(slot.id, *slot.entry);
            }
        }
    }

private:
    friend class TDbSettingsCollection;
    struct Slot {
        std::int32_t id = 0;
        std::unique_ptr<TDbConnectionSettings> entry;
    };
    // Slot holding id, or the free slot where probing for it ends.
    std::size_t probe(std::int32_t id) const;
    void grow();
    std::vector<Slot> FSlots;
    std::size_t FCount = 0;
};

} // namespace velto
