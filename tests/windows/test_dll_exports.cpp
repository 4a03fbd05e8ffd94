// The DLL's boundary as the player meets it: where it is loaded from, the
// names it is found by, the calling convention and unloading.
#include <gtest/gtest.h>

#include <type_traits>

#include "dll_fixture.h"
#include "temp_files.h"

namespace pelkin_dll {
namespace {

TEST_F(DllTest, LoadsTheCopyBesideTheProgram) {
    const std::string dllPath = modulePath(dll.module);
    const std::string programPath = modulePath(nullptr);
    ASSERT_FALSE(dllPath.empty());
    ASSERT_FALSE(programPath.empty());
    EXPECT_EQ(folderOf(dllPath), folderOf(programPath)) << dllPath;
}

TEST_F(DllTest, ExportsAreFoundOnlyByTheirPlainNames) {
    for (const char *name : kExportNames) EXPECT_NE(GetProcAddress(dll.module, name), nullptr) << name;
    // How a compiler decorates a C name under the other conventions, and
    // other spellings: none of these may resolve, or a player built against
    // a differently declared header would bind to the wrong function.
    const char *const notExported[] = {
        "_MorvanePelkinClose",          // cdecl as the object file spells it
        "MorvanePelkinClose@4",         // stdcall as exported without the underscore
        "_MorvanePelkinClose@4",        // stdcall
        "@MorvanePelkinClose@4",        // fastcall
        "MorvanePelkinOpenByBuffer@24",
        "morvanepelkinclose",           // names are matched case-sensitively
        "MorvanePelkinSetPosition",     // the exports keep their own spelling
        "MorvanePelkinGetPosition",
        "DllMain",
    };
    for (const char *name : notExported) EXPECT_EQ(GetProcAddress(dll.module, name), nullptr) << name;
}

TEST_F(DllTest, TheVersionCallIsExportedAndIsTheHeadersVersion) {
    typedef uint32_t(__cdecl * GetVersionFn)(void);
    static_assert(std::is_same<GetVersionFn, decltype(&MorvanePelkinGetVersion)>::value, "");
    FARPROC proc = GetProcAddress(dll.module, "MorvanePelkinGetVersion");
    ASSERT_NE(proc, nullptr);
    const GetVersionFn getVersion = reinterpret_cast<GetVersionFn>(reinterpret_cast<void (*)()>(proc));
    EXPECT_EQ(getVersion(), PELKIN_VERSION_NUMBER);
}

TEST_F(DllTest, CallsLeaveTheArgumentsForTheCallerToRemove) {
    // First of all: a callee that cleans up after itself would have thrown
    // the stack off with any earlier call.
    int32_t position = -1;
    EXPECT_TRUE(callerCleansStack(dll.getPositon, nullptr, &position));
    EXPECT_EQ(position, 0);

    const gifw::Bytes gif = threeFrameGif();
    int32_t frames = 0, delay = 0, width = 0, height = 0;
    MorvanePelkinHandle handle =
        dll.openByBuffer(gif.data(), static_cast<int32_t>(gif.size()), &frames, &delay, &width, &height);
    ASSERT_NE(handle, nullptr);
    dll.setPositon(handle, 2);
    EXPECT_TRUE(callerCleansStack(dll.getPositon, handle, &position));
    EXPECT_EQ(position, 2);
    dll.close(handle);
}

TEST_F(DllTest, ReloadingStartsWithAnEmptyFileCache) {
    temp_files::TempDir dir;
    const std::string name = dir.write("kept.gif", threeFrameGif());
    const uint8_t *data = nullptr;
    int32_t size = 0, frames = 0, delay = 0, width = 0, height = 0;
    // Left open on purpose: the library frees nothing when it is unloaded,
    // and its next copy must not know of this handle's file.
    ASSERT_NE(dll.openByFileName(&data, &size, name.c_str(), &frames, &delay, &width, &height), nullptr);
    ASSERT_TRUE(unload(&dll));
    ASSERT_TRUE(dir.remove("kept.gif"));
    std::string why;
    ASSERT_TRUE(load("pelkin.dll", &dll, &why)) << why;
    EXPECT_EQ(dll.openByFileName(&data, &size, name.c_str(), &frames, &delay, &width, &height), nullptr)
        << "a cache entry survived the unload";
}

}  // namespace
}  // namespace pelkin_dll
