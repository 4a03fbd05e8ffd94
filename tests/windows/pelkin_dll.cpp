/*
 * Binds the DLL at run time. load takes a module reference, resolves twelve exports into a local
 * Library and hands that over only when every lookup succeeded; unload drops the reference and
 * clears the pointers. The static_asserts tie the pointer types to the header, so a changed
 * declaration stops the build instead of corrupting a call. The pointers are good only between
 * load and unload, and a copied Library holds no reference of its own.
 */
#include "pelkin_dll.h"

#include <type_traits>

namespace pelkin_dll {

// A program that links the import library calls the declarations in the
// header; a player calls through these pointer types. Both must be one type.
static_assert(std::is_same<OpenByBufferFn, decltype(&MorvanePelkinOpenByBuffer)>::value, "");
static_assert(std::is_same<OpenByFileNameFn, decltype(&MorvanePelkinOpenByFileName)>::value, "");
static_assert(std::is_same<ReadFrameFn, decltype(&MorvanePelkinReadFrame)>::value, "");
static_assert(std::is_same<SetPositonFn, decltype(&MorvanePelkinSetPositon)>::value, "");
static_assert(std::is_same<GetPositonFn, decltype(&MorvanePelkinGetPositon)>::value, "");
static_assert(std::is_same<CloseFn, decltype(&MorvanePelkinClose)>::value, "");
static_assert(std::is_same<OpenAnimationFn, decltype(&MorvanePelkinOpenAnimation)>::value, "");
static_assert(std::is_same<OpenAnimationFileFn, decltype(&MorvanePelkinOpenAnimationFile)>::value, "");
static_assert(std::is_same<ReadAnimationFrameFn, decltype(&MorvanePelkinReadAnimationFrame)>::value, "");
static_assert(std::is_same<SeekAnimationFn, decltype(&MorvanePelkinSeekAnimation)>::value, "");
static_assert(std::is_same<CloseAnimationFn, decltype(&MorvanePelkinCloseAnimation)>::value, "");
static_assert(std::is_same<ErrorTextFn, decltype(&MorvanePelkinErrorText)>::value, "");

// load picks names by index, so a reordered entry would bind a member to the wrong function. The
// size is fixed: dropping a name still compiles and leaves a null pointer at the end.
// MorvanePelkinGetVersion is not listed, so load succeeds without it.
const char *const kExportNames[12] = {
    "MorvanePelkinOpenByBuffer",       "MorvanePelkinOpenByFileName",     "MorvanePelkinReadFrame",
    "MorvanePelkinSetPositon",         "MorvanePelkinGetPositon",         "MorvanePelkinClose",
    "MorvanePelkinOpenAnimation",      "MorvanePelkinOpenAnimationFile",  "MorvanePelkinReadAnimationFrame",
    "MorvanePelkinSeekAnimation",      "MorvanePelkinCloseAnimation",     "MorvanePelkinErrorText",
};

namespace {

// GetProcAddress hands back a generic FARPROC; the pointer types above are
// what the exports really are.
template <typename Fn>
bool resolve(HMODULE module, const char *name, Fn *out, std::string *why) {
    FARPROC proc = GetProcAddress(module, name);
    // A miss leaves *out as it was and extends the list in why, giving "X not exported, Y not
    // exported" for two.
    if (!proc) {
        *why += std::string(why->empty() ? "" : ", ") + name + " not exported";
        return false;
    }
    *out = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    return true;
}

}  // namespace

// A Library that is still loaded must go through unload first: the reset below forgets its module
// without freeing it.
bool load(const char *dllName, Library *library, std::string *why) {
    *library = Library();
    why->clear();
    HMODULE module = LoadLibraryA(dllName);
    if (!module) {
        *why = std::string("LoadLibraryA(") + dllName + ") failed, error " + std::to_string(GetLastError());
        return false;
    }
    Library found;
    found.module = module;
    // Every name is tried, so that one run reports all that are missing.
    bool ok = resolve(module, kExportNames[0], &found.openByBuffer, why);
    // resolve stands left of &&; with ok first, short-circuiting would skip every lookup after a
    // miss.
    ok = resolve(module, kExportNames[1], &found.openByFileName, why) && ok;
    ok = resolve(module, kExportNames[2], &found.readFrame, why) && ok;
    ok = resolve(module, kExportNames[3], &found.setPositon, why) && ok;
    ok = resolve(module, kExportNames[4], &found.getPositon, why) && ok;
    ok = resolve(module, kExportNames[5], &found.close, why) && ok;
    ok = resolve(module, kExportNames[6], &found.openAnimation, why) && ok;
    ok = resolve(module, kExportNames[7], &found.openAnimationFile, why) && ok;
    ok = resolve(module, kExportNames[8], &found.readAnimationFrame, why) && ok;
    ok = resolve(module, kExportNames[9], &found.seekAnimation, why) && ok;
    ok = resolve(module, kExportNames[10], &found.closeAnimation, why) && ok;
    ok = resolve(module, kExportNames[11], &found.errorText, why) && ok;
    if (!ok) {
        // Gives back the reference LoadLibraryA took; *library is still empty from the reset
        // above.
        FreeLibrary(module);
        return false;
    }
    *library = found;
    return true;
}

bool unload(Library *library) {
    // An empty Library gives false without calling FreeLibrary, so a second unload reports
    // failure.
    const bool freed = library->module && FreeLibrary(library->module) != 0;
    *library = Library();
    return freed;
}

std::string modulePath(HMODULE module) {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // Zero means failure, and a length equal to the buffer size means the path was cut short; a
    // cut path is not returned.
    if (length == 0 || length >= sizeof path) return std::string();
    return std::string(path, length);
}

std::string folderOf(const std::string &path) {
    const size_t cut = path.find_last_of("\\/");
    // "C:\a\b.dll" gives "C:\a"; a bare "b.dll" gives "".
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool callerCleansStack(GetPositonFn getPositon, MorvanePelkinHandle handle, int32_t *result) {
#if defined(__GNUC__) && defined(__i386__)
    // The stack pointer is kept in callee-saved registers across the call,
    // and put back before returning whatever the callee did to it.
    uint32_t before = 0;
    uint32_t after = 0;
    int32_t value = 0;
    // With esp at 0x1000, the push makes it 0x0FFC. A cdecl callee returns with 0x0FFC and the
    // addl restores 0x1000; a stdcall callee returns with 0x1000 and the addl overshoots to
    // 0x1004. The & marks keep both outputs out of the input registers, since before is written
    // while handle and fn are still needed.
    __asm__ volatile(
        "movl %%esp, %[before]\n\t"
        "pushl %[handle]\n\t"
        "call *%[fn]\n\t"
        "addl $4, %%esp\n\t"
        "movl %%esp, %[after]\n\t"
        "movl %[before], %%esp\n\t"
        : "=a"(value), [before] "=&S"(before), [after] "=&D"(after)
        : [handle] "r"(handle), [fn] "r"(getPositon)
        : "ecx", "edx", "memory", "cc");
    *result = value;
    return before == after;
#else
    // Elsewhere there is only one convention; a plain call is the check.
    *result = getPositon(handle);
    return true;
#endif
}

}  // namespace pelkin_dll
