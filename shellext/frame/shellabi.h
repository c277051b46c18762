// SPDX-License-Identifier: GPL-3.0-or-later
// The binary interface between the shell (hbshellhost, or a test) and the extension libraries:
// COM-style objects written for this system. Every interface is an abstract class of pure virtual
// functions, so its layout is the vtable the Itanium C++ ABI fixes; the libraries' entry points are
// extern "C". Nothing here comes from a platform header: the interface identifiers are the shell's
// well-known numbers, the rest is this system's own layout.
//
// Ownership follows the COM rules: an interface pointer handed out carries one reference, which
// its receiver releases; a medium the data object fills belongs to the caller, who frees it with
// releaseStgMedium().
//
// Text crosses the interface as NUL-terminated bytes: paths as the file system holds them (any
// byte but NUL), menu texts and verbs as UTF-8.
#pragma once

#include <cstdint>

namespace hb::shellext {

using HResult = std::int32_t;

constexpr HResult S_Ok = 0;
constexpr HResult S_False = 1;
constexpr HResult E_NotImpl = HResult(0x80004001u);
constexpr HResult E_NoInterface = HResult(0x80004002u);
constexpr HResult E_Pointer = HResult(0x80004003u);
constexpr HResult E_Fail = HResult(0x80004005u);
constexpr HResult E_OutOfMemory = HResult(0x8007000Eu);
constexpr HResult E_InvalidArg = HResult(0x80070057u);
constexpr HResult Class_E_NoAggregation = HResult(0x80040110u);
constexpr HResult Class_E_ClassNotAvailable = HResult(0x80040111u);
constexpr HResult DV_E_FormatEtc = HResult(0x80040064u);
constexpr HResult DV_E_Tymed = HResult(0x80040069u);

constexpr bool succeeded(HResult r)
{
    return r >= 0;
}
// A success code carrying a count (the entries a menu query added).
constexpr HResult successWithCount(std::uint16_t count)
{
    return HResult(count);
}

struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend constexpr bool operator==(const Guid &a, const Guid &b)
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;
        return true;
    }
};

// The interface identifiers.
constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IDataObject{0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IPersistFile{0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IDropTarget{0x00000122, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IShellExtInit{0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_IContextMenu{0x000214E4, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown
{
public:
    virtual HResult QueryInterface(const Guid &iid, void **object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default; // objects end through Release()
};

class IClassFactory : public IUnknown
{
public:
    virtual HResult CreateInstance(IUnknown *outer, const Guid &iid, void **object) = 0;
    virtual HResult LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Data formats: only the dropped-file list is offered.
constexpr std::uint16_t CF_HDrop = 15;
constexpr std::uint32_t DVAspect_Content = 1;
constexpr std::uint32_t Tymed_HGlobal = 1;

struct FormatEtc
{
    std::uint16_t format;
    void *targetDevice;
    std::uint32_t aspect;
    std::int32_t index; // -1: the whole content
    std::uint32_t tymed;
};

// A medium holding a memory block (the dropped-file list, see droplist.h). With releaseOwner set,
// releasing the medium releases that object instead of freeing the block.
struct StgMedium
{
    std::uint32_t tymed;
    void *global;
    IUnknown *releaseOwner;
};

class IDataObject : public IUnknown
{
public:
    virtual HResult GetData(const FormatEtc &format, StgMedium *medium) = 0;
    virtual HResult QueryGetData(const FormatEtc &format) = 0;

protected:
    ~IDataObject() = default;
};

class IShellExtInit : public IUnknown
{
public:
    // folder: the folder shown (may be null); classKey: unused by this system (null).
    virtual HResult Initialize(const char *folder, IDataObject *data, void *classKey) = 0;

protected:
    ~IShellExtInit() = default;
};

// The shell's menu, as an extension sees it.
class IMenu
{
public:
    // Inserts a text entry before position (past the end: appended). False when it cannot.
    virtual bool InsertItem(std::uint32_t position, std::uint32_t commandId, const char *text) = 0;

protected:
    ~IMenu() = default;
};

struct CmInvokeCommandInfo
{
    std::uint32_t size;
    std::uint32_t mask;
    void *window;
    // A command offset when the value fits in 16 bits (verbFromOffset), else a verb text.
    const char *verb;
    const char *parameters;
    const char *directory;
    std::int32_t show;
    std::uint32_t hotKey;
    void *icon;
};

inline const char *verbFromOffset(std::uint16_t offset)
{
    return reinterpret_cast<const char *>(static_cast<std::uintptr_t>(offset));
}
inline bool verbIsOffset(const char *verb)
{
    return (reinterpret_cast<std::uintptr_t>(verb) >> 16) == 0;
}
inline std::uint16_t verbOffset(const char *verb)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(verb));
}

constexpr std::uint32_t CMF_Normal = 0;
constexpr std::uint32_t GCS_VerbA = 0;
constexpr std::uint32_t GCS_HelpTextA = 1;
constexpr std::int32_t SW_ShowNormal = 1;

class IContextMenu : public IUnknown
{
public:
    virtual HResult QueryContextMenu(IMenu *menu, std::uint32_t position,
                                     std::uint32_t firstCommand, std::uint32_t lastCommand,
                                     std::uint32_t flags) = 0;
    virtual HResult InvokeCommand(const CmInvokeCommandInfo *info) = 0;
    virtual HResult GetCommandString(std::uintptr_t commandOffset, std::uint32_t type,
                                     std::uint32_t *reserved, char *buffer, std::uint32_t size) = 0;

protected:
    ~IContextMenu() = default;
};

class IPersistFile : public IUnknown
{
public:
    virtual HResult GetClassID(Guid *clsid) = 0;
    virtual HResult IsDirty() = 0;
    virtual HResult Load(const char *fileName, std::uint32_t mode) = 0;
    virtual HResult Save(const char *fileName, int remember) = 0;
    virtual HResult SaveCompleted(const char *fileName) = 0;
    virtual HResult GetCurFile(char **fileName) = 0;

protected:
    ~IPersistFile() = default;
};

constexpr std::uint32_t DropEffect_None = 0;
constexpr std::uint32_t DropEffect_Copy = 1;
constexpr std::uint32_t DropEffect_Move = 2;
constexpr std::uint32_t DropEffect_Link = 4;

struct Point
{
    std::int32_t x;
    std::int32_t y;
};

class IDropTarget : public IUnknown
{
public:
    virtual HResult DragEnter(IDataObject *data, std::uint32_t keyState, Point point,
                              std::uint32_t *effect) = 0;
    virtual HResult DragOver(std::uint32_t keyState, Point point, std::uint32_t *effect) = 0;
    virtual HResult DragLeave() = 0;
    virtual HResult Drop(IDataObject *data, std::uint32_t keyState, Point point,
                         std::uint32_t *effect) = 0;

protected:
    ~IDropTarget() = default;
};

// The exports of an extension library.
using DllGetClassObjectFn = HResult (*)(const Guid *clsid, const Guid *iid, void **object);
using DllCanUnloadNowFn = HResult (*)();
using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();

// The Control Panel entry and its messages.
using CPlAppletFn = long (*)(void *window, std::uint32_t message, std::intptr_t parameter1,
                             std::intptr_t parameter2);
enum CplMessage : std::uint32_t {
    CPL_Init = 1,
    CPL_GetCount = 2,
    CPL_Inquire = 3,
    CPL_Select = 4,
    CPL_DblClk = 5,
    CPL_Stop = 6,
    CPL_Exit = 7,
    CPL_NewInquire = 8,
};

// The applet information record new inquire fills (this system's layout). The texts stay valid
// until the library receives CPL_Exit; icon is the path of the icon file, empty when there is none.
struct CplAppletInfo
{
    std::uint32_t size; // sizeof(CplAppletInfo), set by the caller
    std::uint32_t flags;
    const char *icon;
    const char *name;
    const char *description;
    std::intptr_t appletData;
};

} // namespace hb::shellext
