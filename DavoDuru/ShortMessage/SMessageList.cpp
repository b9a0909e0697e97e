/*
 * Makes and frees short-message records and guards the record queue with the queue's own lock.
 * Appending copies a record in at the back; taking hands the whole list to the caller in one step.
 */
#include "SMessageList.h"

#include <ctime>

namespace shell {

CRecordDate CurrentRecordDate()
{
    std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    return CRecordDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

tagSMessage NewSMessage()
{
    tagSMessage m;
    m.tLocal = CurrentRecordDate();
    m.tServer = m.tLocal;
    return m;
}

void FreeSMessage(tagSMessage* record)
{
    delete record;
}

tagSMessageQueue::~tagSMessageQueue()
{
    ClearSMessageQueue(this);
}

void AppendToSMessageQueue(const tagSMessage* record, tagSMessageQueue* queue)
{
    if (!record || !queue)
        return;
    std::lock_guard guard(queue->lock);
    queue->list.push_back(*record);
}

void ClearSMessageQueue(tagSMessageQueue* queue)
{
    if (!queue)
        return;
    std::lock_guard guard(queue->lock);
    queue->list.clear();
}

CSMessageList TakeSMessageQueue(tagSMessageQueue* queue)
{
    CSMessageList out;
    if (!queue)
        return out;
    std::lock_guard guard(queue->lock);
    // A swap exchanges the lists' internals without copying records, so the lock is held briefly
    // however many wait, and the queue ends up empty because out began empty.
    out.swap(queue->list);
    return out;
}

size_t SMessageQueueSize(tagSMessageQueue* queue)
{
    if (!queue)
        return 0;
    std::lock_guard guard(queue->lock);
    return queue->list.size();
}

} // namespace shell
