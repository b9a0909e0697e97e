// The root of the class tree. It sits under painting and windows alike: CDC and CGdiObject
// are CObjects as much as CWnd is, so nothing here may reach the window side.

#include "mfc/object.h"

CObject::~CObject() = default;

CRuntimeClass* CObject::GetThisClass()
{
    static CRuntimeClass rc{"CObject", int(sizeof(CObject)), nullptr, nullptr};
    return &rc;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return CObject::GetThisClass();
}
