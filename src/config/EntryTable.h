#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velto {

class TDbConnectionSettings;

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
    // nullptr when absent.
    TDbConnectionSettings* Find(std::int32_t id) const;
    void Clear();
    std::size_t Count() const { return count_; }

    // Enumerations in entry order.
    std::vector<std::int32_t> Keys() const;
    std::vector<TDbConnectionSettings*> Values() const; // also DbSettingsCollection
    // Visits (id, entry) pairs in entry order without allocating.
    template <class F> void ForEach(F&& visit) const {
        for (const auto& slot : slots_)
            if (slot.entry)
                visit(slot.id, *slot.entry);
    }

private:
    struct Slot {
        std::int32_t id = 0;
        std::unique_ptr<TDbConnectionSettings> entry;
    };
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace velto
