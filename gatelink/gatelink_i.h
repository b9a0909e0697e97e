// Type library GATELINKLib 1.0: the access client's four channel classes, their
// interfaces, event interfaces and records. Callers include this header only.
#pragma once

#include "com/com.h"

// ---- Records ------------------------------------------------------------------------

// The logged-in user as the last login answer with result 0 or 5 gave it. Text fields are
// zero-padded; a value that fills its field has no terminating zero.
struct VL_ACCESS_USER_INFO {
    LONGLONG userid;
    char qzid[10];
    char areaCode[10];
    char regPhoneNo[50];
};

// One locator server: dotted IPv4 text and port.
struct VL_DMU_INFO {
    char ServerIP[24];
    USHORT Port;
};

struct VL_DMU_INFO_ARRAY {
    INT nServerCount;
    VL_DMU_INFO* pDMUServers;
};

// ---- Interfaces -----------------------------------------------------------------------

// Link control, used by the call-control library.
struct IAccessCom : IDispatch {
    virtual HRESULT SetLogPath(char* pLogDirectPath) = 0;
    virtual HRESULT SetServer(char* pSvrAddr, USHORT nServerPort) = 0;
    virtual HRESULT SetServerArray(VL_DMU_INFO_ARRAY* pServerArray) = 0;
    virtual HRESULT LogIn(char* pAccont, char* pPassword, LONG* plRet) = 0;
    virtual HRESULT LogOut(ULONG uReserved) = 0;
    virtual HRESULT GetComState(SHORT* pVal) = 0;
    virtual HRESULT LocateAccessServer() = 0;
    virtual HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) = 0;
    virtual HRESULT Disconnect() = 0;
};
VL_DEFINE_IID(IAccessCom, "{89036C35-20D6-4B66-B854-CDAF452BFD76}");

// Contact-protocol packets (access class 2).
struct IR5ABCom : IDispatch {
    virtual HRESULT SendOrgCommand(char* pBuf, INT length, char* pOrgID, ULONG* pRetValue) = 0;
    virtual HRESULT SendPriCommand(char* pBuf, INT length, ULONG* pRetValue) = 0;
    virtual HRESULT GetComState(SHORT* pVal) = 0;
    virtual HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) = 0;
    virtual HRESULT SendOrgCompressCommand(char* pBuf, INT length, char* pOrgID, INT reqCompressFlag,
        INT ackCompressFlag, ULONG* pRetValue) = 0;
    virtual HRESULT SendPriCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
        ULONG* pRetValue) = 0;
};
VL_DEFINE_IID(IR5ABCom, "{14D5697C-340F-4CA2-BAE1-1D1E11B73CE4}");

// Authentication-protocol packets (access class 3), with its own server setup and locate.
struct IVelmorCom : IDispatch {
    virtual HRESULT SendLogInCommand(char* pBuf, INT length, ULONG* pRetValue) = 0;
    virtual HRESULT SendLogOutCommand(char* pBuf, INT length, ULONG* pRetValue) = 0;
    virtual HRESULT SendReqCommand(char* pBuf, INT length, ULONG* pRetValue) = 0;
    virtual HRESULT SendAckCommand(char* pBuf, INT length, ULONG* pRetValue) = 0;
    virtual HRESULT GetComState(SHORT* pVal) = 0;
    virtual HRESULT SetLogPath(char* pLogDirectPath) = 0;
    virtual HRESULT SetServer(char* pSvrAddr, USHORT nServerPort) = 0;
    virtual HRESULT SetServerArray(VL_DMU_INFO_ARRAY* pServerArray) = 0;
    virtual HRESULT LocateAccessServer() = 0;
    virtual HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) = 0;
    virtual HRESULT SendUpgradeCheckCommand(char* pBuf, INT length, VARIANT_BOOL bBlock, ULONG* pRetValue) = 0;
    virtual HRESULT SendReqCompressCommand(char* pBuf, INT length, INT reqCompressFlag, INT ackCompressFlag,
        ULONG* pRetValue) = 0;
    virtual HRESULT Disconnect() = 0;
};
VL_DEFINE_IID(IVelmorCom, "{D8B3F45C-5B21-4EF4-8C62-FFA22A09B81D}");

// Call-control packets (access class 5).
struct IXrcProxy : IDispatch {
    virtual HRESULT SendXrcProxyCommand(char* pBuf, LONG length, ULONG* pRetValue) = 0;
    virtual HRESULT GetAccessUserInfo(VL_ACCESS_USER_INFO* pAccessUsr) = 0;
    virtual HRESULT SendXrcProxyCommandNoAccessHead(ULONG nCommandType, char* pBuf, LONG length, ULONG* pRetValue) = 0;
    virtual HRESULT GetComState(USHORT* pVal) = 0;
    virtual HRESULT SetPacketMode(BYTE ntype) = 0;
};
VL_DEFINE_IID(IXrcProxy, "{998131EB-C88C-4EC0-BF60-29763C0A4B9B}");

// ---- Event interfaces -------------------------------------------------------------------
// varDescrible and varBuf are VARIANTs of type exactly VT_BYREF (0x4000) holding the address
// of the state text (zero-terminated, UTF-8) or of the received bytes; the firer owns them
// and they are valid only during the call. Events come on the link's own threads.

struct _IAccessComEvents : IUnknown {
    virtual HRESULT OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT Reserved) = 0; // [1]
};
VL_DEFINE_IID(_IAccessComEvents, "{1311268C-A226-4978-89AD-895C5AC9AAB6}");

struct _IR5ABComEvents : IUnknown {
    virtual HRESULT OnReceiveData(VARIANT varBuf, INT length) = 0; // [1]
};
VL_DEFINE_IID(_IR5ABComEvents, "{E6723E80-58D9-4805-A3B2-6636D702DB4D}");

struct _IVelmorComEvents : IUnknown {
    virtual HRESULT OnReceiveData(VARIANT varBuf, LONG length) = 0;                          // [1]
    virtual HRESULT OnStateChangeNotify(INT eState, VARIANT varDescrible, SHORT Reserved) = 0; // [2]
};
VL_DEFINE_IID(_IVelmorComEvents, "{9E96A98F-4DB5-4B44-8B71-0C93C65BAAE4}");

struct _IXrcProxyEvents : IUnknown {
    virtual HRESULT OnReceiveData(ULONG nCommandType, VARIANT varBuf, INT length) = 0; // [1]
};
VL_DEFINE_IID(_IXrcProxyEvents, "{BA8FD9EA-DFD0-44F9-9ADF-20AF5F68F19D}");

// ---- Classes ----------------------------------------------------------------------------

VL_DEFINE_GUID(LIBID_GATELINKLib, "{F46F6D65-BE96-4F28-B796-E95C75ECF6E9}");
VL_DEFINE_GUID(CLSID_AccessCom, "{D003A0EB-4E1A-4F86-B1DE-0EE910955CBD}");
VL_DEFINE_GUID(CLSID_R5ABCom, "{F845D835-0A82-41C0-8A00-1B7FFD5E6586}");
VL_DEFINE_GUID(CLSID_VelmorCom, "{9A37EF97-7E4D-4087-9D25-EF89B9C0C521}");
VL_DEFINE_GUID(CLSID_XrcProxy, "{CA19C157-5834-4098-BD95-EE565BACE40B}");
// The component category all four classes implement.
VL_DEFINE_GUID(CATID_GatelinkChannels, "{E70E77BF-A6E7-4909-8017-D8B4F9ABA205}");
