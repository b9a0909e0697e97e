// Runs lambdas on threads made by CreateThread, so the tests go through the same path
// as the code under test.
#pragma once

#include "win/kernel.h"

#include <functional>
#include <list>

namespace vltest {

class Threads {
public:
    ~Threads()
    {
        // Every body must end before its closure goes away.
        for (HANDLE h : m_handles) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
    }

    HANDLE Start(std::function<DWORD()> body, DWORD flags = 0, DWORD* threadId = nullptr)
    {
        m_bodies.push_back(std::move(body));
        HANDLE h = CreateThread(nullptr, 0, &Run, &m_bodies.back(), flags, threadId);
        if (h)
            m_handles.push_back(h);
        return h;
    }

private:
    static DWORD WINAPI Run(LPVOID body) { return (*static_cast<std::function<DWORD()>*>(body))(); }

    std::list<std::function<DWORD()>> m_bodies;
    std::list<HANDLE> m_handles;
};

} // namespace vltest
