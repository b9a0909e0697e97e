// Owning wrappers for the records servers hand out. A record whose texts, item blocks or
// interface references belong to the receiver is freed by one routine of its server (the
// routine its <Lib>_records.h names); these wrappers call that routine when they go, so a
// caller cannot forget it on an early return and cannot free twice.
#pragma once

#include "com/runtime.h"

#include <memory>
#include <new>
#include <span>
#include <utility>

namespace vl {

// A record held by value whose contents the holder owns: `Free(&record)` frees what the
// record points to and leaves it cleared (the record itself is not a heap block).
//
//   COwnedRecord<_structVLLM_CONTACTINFO, &vl::contacts::FreeContactInfo> info;
//   contact->GetInfo(info.Receive());
template <class Record, auto Free>
class COwnedRecord {
public:
    COwnedRecord() = default;
    ~COwnedRecord() { Free(&m_record); }

    COwnedRecord(const COwnedRecord&) = delete;
    COwnedRecord& operator=(const COwnedRecord&) = delete;
    COwnedRecord(COwnedRecord&& other) noexcept : m_record(other.Detach()) {}
    COwnedRecord& operator=(COwnedRecord&& other) noexcept
    {
        if (this != &other) {
            Free(&m_record);
            m_record = other.Detach();
        }
        return *this;
    }

    // Takes over a record filled elsewhere; the source is cleared.
    static COwnedRecord Adopt(Record& filled)
    {
        COwnedRecord owned;
        owned.m_record = std::exchange(filled, Record {});
        return owned;
    }

    // The record to hand to a call that fills it: whatever was held is freed first.
    Record* Receive()
    {
        Free(&m_record);
        m_record = Record {};
        return &m_record;
    }
    // Gives the contents up (the caller frees them); the holder is left cleared.
    Record Detach() { return std::exchange(m_record, Record {}); }

    Record& operator*() { return m_record; }
    const Record& operator*() const { return m_record; }
    Record* operator->() { return &m_record; }
    const Record* operator->() const { return &m_record; }
    Record* get() { return &m_record; }
    const Record* get() const { return &m_record; }

private:
    Record m_record {};
};

// The deleter of a record that is itself a block handed out (`Free(p)` frees the block and
// everything in it; a null pointer is fine).
template <auto Free>
struct FreeWith {
    template <class Record>
    void operator()(Record* record) const
    {
        if (record)
            Free(record);
    }
};

// A handed-out record block with its one owner.
template <class Record, auto Free>
using RecordPtr = std::unique_ptr<Record, FreeWith<Free>>;

// A heap copy of a record, member for member (its pointers still the source's); null for a
// null source or when memory runs out.
template <class Record>
Record* NewRecordCopy(const Record* source)
{
    return source ? new (std::nothrow) Record(*source) : nullptr;
}

// The texts of a record copied by value, made the copy's own: each pointer is replaced by a
// task-memory copy of the text it pointed to (null stays null). False when a copy could not be
// made; the copies made are then freed and every pointer is null, so the record can be freed
// as it is.
inline bool OwnTaskTexts(std::span<wchar_t** const> texts)
{
    bool ok = true;
    for (wchar_t** text : texts) {
        if (*text && ok) {
            *text = vl::com::TaskStrDup(*text);
            ok = *text != nullptr;
        } else {
            *text = nullptr;
        }
    }
    if (!ok)
        for (wchar_t** text : texts) {
            CoTaskMemFree(*text);
            *text = nullptr;
        }
    return ok;
}

// Frees each text with `release` (task memory unless told) and clears its pointer.
inline void FreeTexts(std::span<wchar_t** const> texts, void (*release)(void*) = CoTaskMemFree)
{
    for (wchar_t** text : texts) {
        release(*text);
        *text = nullptr;
    }
}

} // namespace vl
