// The main program's process-wide singletons: created on first use, destroyed at exit.
// A function-local static is created once even when threads race for it.
#pragma once

namespace shell {

template <class T>
class CSingleton {
public:
    static T* GetInstance()
    {
        static T instance;
        return &instance;
    }

protected:
    CSingleton() = default;
    ~CSingleton() = default;
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;
};

} // namespace shell
