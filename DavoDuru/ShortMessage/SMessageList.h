// Lists of short-message records and the locked queue through which the controller hands
// received records to an open conversation window.
#pragma once

#include "MessageRecords.h"

#include <list>
#include <mutex>

namespace shell {

// The wall clock's local time as a record date.
CRecordDate CurrentRecordDate();

// A fresh record: texts empty, numbers 0, both times the moment of its making.
tagSMessage NewSMessage();

// Records held by value; adding copies the whole record.
using CSMessageList = std::list<tagSMessage>;

// Frees a record a sender allocated and passed by pointer (null: nothing).
void FreeSMessage(tagSMessage* record);

// Written by the controller's thread, read and emptied by the conversation window's own
// thread: every access to the list, its size included, is made under the lock.
struct tagSMessageQueue {
    std::mutex lock;
    CSMessageList list;

    tagSMessageQueue() = default;
    tagSMessageQueue(const tagSMessageQueue&) = delete;
    tagSMessageQueue& operator=(const tagSMessageQueue&) = delete;
    ~tagSMessageQueue();
};

// Appends a copy of the record; no record: nothing changes and no lock is taken.
void AppendToSMessageQueue(const tagSMessage* record, tagSMessageQueue* queue);
// Removes and destroys every record.
void ClearSMessageQueue(tagSMessageQueue* queue);
// Moves every queued record out, oldest first.
CSMessageList TakeSMessageQueue(tagSMessageQueue* queue);
size_t SMessageQueueSize(tagSMessageQueue* queue);

} // namespace shell
