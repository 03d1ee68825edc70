// The shared library as Orvane binds it: by file name, each function by its
// exported name, and nothing of the implementation visible.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "tests/kemsig/KemsigTestUtil.h"
#include "tests/support/PeerCheck.h"

// Loads the built library at run time, then checks three things: each listed KDBC function
// resolves by its C name, three mangled internal symbols do not resolve, and a handle round-trips
// through the resolved entry points.
TEST(KemsigShared, ExportsTheKdbcFunctionsAndHidesTheRest)
{
    const std::string path = peer::binDir() + "/libkemsig.so";
    // RTLD_NOW resolves every reference at load, so a missing dependency fails here and not at a
    // later call; RTLD_LOCAL keeps the symbols reachable only through this handle.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char *names[] = {"KDBC_Init",
                           "KDBC_LoadFile",
                           "KDBC_SetProtocol",
                           "KDBC_GetProtocol",
                           "KDBC_GetMessageCount",
                           "KDBC_GetMessageByIndex",
                           "KDBC_GetValDescPairCount",
                           "KDBC_GetValDescPair",
                           "KDBC_Decode",
                           "KDBC_Encode",
                           "KDBC_ClrMessage",
                           "KDBC_InsertMessage",
                           "KDBC_DeleteMessage",
                           "KDBC_CalcPhysicalValue",
                           "KDBC_CalcRawValue",
                           "KDBC_Release",
                           "KDBC_GetLoadReport",
                           "KDBC_GetLoadReportSized",
                           "KDBC_LoadFileAs"};
    // Each name is looked up separately, so a failure message names the symbol that is missing.
    for (const char *n : names)
        EXPECT_NE(dlsym(lib, n), nullptr) << n;
    // Implementation symbols stay inside the library.
    for (const char *n : {"_ZN6kemsig12extractIntelEPKhjiiPm", "_ZNK11DbcDatabase10messageKeyEj",
                          "_ZN6kemsig11Cp936ToUtf87convertESt17basic_string_viewIcSt11char_traitsIcEERNSt7__cxx1112basic_stringIcS3_SaIcEEE"})
        EXPECT_EQ(dlsym(lib, n), nullptr) << n;

    // A handle made through the loaded library works like the linked one.
    using InitFn = DbcDatabase *(*)();
    using ProtoFn = uint8_t (*)(DbcDatabase *);
    using ReleaseFn = void (*)(DbcDatabase *);
    // The cast itself checks nothing, so each pointer type must match the exported signature.
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "KDBC_Init"));
    auto proto = reinterpret_cast<ProtoFn>(dlsym(lib, "KDBC_GetProtocol"));
    auto release = reinterpret_cast<ReleaseFn>(dlsym(lib, "KDBC_Release"));
    // This is checked before any call, because calling a null pointer would crash the test instead
    // of failing it.
    ASSERT_TRUE(init && proto && release);
    DbcDatabase *db = init();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(proto(db), 1);
    // The handle is released before dlclose, while the code of KDBC_Release is still mapped.
    release(db);
    dlclose(lib);
}
