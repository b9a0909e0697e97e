// The root of the class tree: run-time class information (RUNTIME_CLASS, IsKindOf,
// dynamic creation by class, which AfxBeginThread needs) and CCmdTarget, the class that
// owns a message map.
#pragma once

#include "mfc/windef.h"

// Gives a class a run-time identity through one static CRuntimeClass record, reached by
// GetThisClass from the class and by the virtual GetRuntimeClass from an object. The DECLARE
// macros go in the class body and the matching IMPLEMENT macro defines the record. Records link to
// their base's record, which is how IsKindOf answers for an object known only by a base pointer.
struct CRuntimeClass;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();
    // A function rather than a pointer, so the base's record is built when first asked for and the
    // order of static initialisation does not matter.
    CRuntimeClass* (*m_pfnGetBaseClass)();

    // Null when the class was not declared with DECLARE_DYNCREATE.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    // Compares record addresses, not names. A class counts as derived from itself, and a null
    // pBaseClass gives FALSE.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const
    {
        for (const CRuntimeClass* c = this; c; c = c->m_pfnGetBaseClass ? c->m_pfnGetBaseClass() : nullptr)
            if (c == pBaseClass)
                return TRUE;
        return FALSE;
    }
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                   \
public:                                               \
    static CRuntimeClass* GetThisClass();             \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

// The base must have GetThisClass too, since the captureless lambda calls it to continue the
// chain.
#define VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, pfnNew)                              \
    CRuntimeClass* class_name::GetThisClass()                                                       \
    {                                                                                               \
        static CRuntimeClass rc{#class_name, int(sizeof(class_name)), pfnNew,                       \
                                []() -> CRuntimeClass* { return RUNTIME_CLASS(base_class_name); }}; \
        return &rc;                                                                                 \
    }                                                                                               \
    CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, nullptr)

// Needs a default constructor. The object comes from new, so whoever calls CreateObject must
// delete it.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                     \
    CObject* class_name::CreateObject() { return new class_name; }          \
    VL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, class_name::CreateObject)

// Relies on C++ dynamic_cast, not on the CRuntimeClass records; a null or unrelated object gives
// null.
#define DYNAMIC_DOWNCAST(class_name, object) \
    (dynamic_cast<class_name*>(static_cast<CObject*>(object)))
// Unchecked: the object must already be known to be of this class.
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

class CObject {
public:
    virtual ~CObject();
    static CRuntimeClass* GetThisClass();
    virtual CRuntimeClass* GetRuntimeClass() const;
    // A class without DECLARE_DYNAMIC answers as its nearest base that has it.
    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

protected:
    // Protected, so a bare CObject can be neither created nor copied from outside.
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

class CCmdTarget;
struct AFX_MSGMAP;

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override;

    // Routes a command or control notification (nCode as in the message-map entries) to
    // this object's message map. pExtra carries the NMHDR of WM_NOTIFY.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    friend struct VlMsgMapAccess;
};
