/*
 * Loads the kemsig shared library through QLibrary and stores each resolved KDBC_ entry point in
 * its matching public function pointer. The constructor loads the library and then resolves the
 * names. unload() nulls every pointer before it unloads the library, so no pointer is left aimed
 * at unloaded code, and the destructor calls unload().
 */
#include "dbc/QKemsigLib.h"

#include "core/QUserLibPath.h"


namespace {

template <typename Fn>
void bind(QLibrary &lib, const char *name, Fn &out)
{
    // The cast does not check the exported signature, so each Fn typedef must match the function
    // it names; a name that does not resolve gives nullptr.
    out = reinterpret_cast<Fn>(lib.resolve(name));
}

} // namespace

QString QKemsigLib::resolvePath(const QString &fileName)
{
    // The given name is first mapped to this platform's file name, and find() then searches for
    // that file.
    return QUserLibPath::find(QUserLibPath::platformName(fileName));
}

QKemsigLib::QKemsigLib(const QString &fileName)
{
    lib.setFileName(resolvePath(fileName));
    // On failure nothing is resolved, and every pointer keeps its null initializer.
    loaded = lib.load();
    if (loaded)
        resolveAll();
}

QKemsigLib::~QKemsigLib()
{
    unload();
}

void QKemsigLib::unload()
{
    // Pointers are cleared even when nothing is loaded; only the first unload of a loaded library
    // reaches QLibrary::unload, so the destructor after an explicit unload does nothing more.
    clearAll();
    if (loaded) {
        lib.unload();
        loaded = false;
    }
}

bool QKemsigLib::isComplete() const
{
    // getLoadReport, getLoadReportSized and loadFileAs are not required here; a library without
    // them still counts as complete.
    return init && release && loadFile && setProtocol && getProtocol && getMessageCount && getMessageByIndex
        && getValDescPairCount && getValDescPair && decode && encode && clrMessage && insertMessage
        && deleteMessage && calcPhysicalValue && calcRawValue;
}

void QKemsigLib::resolveAll()
{
    bind(lib, "KDBC_Init", init);
    bind(lib, "KDBC_Release", release);
    bind(lib, "KDBC_LoadFile", loadFile);
    bind(lib, "KDBC_SetProtocol", setProtocol);
    bind(lib, "KDBC_GetProtocol", getProtocol);
    bind(lib, "KDBC_GetMessageCount", getMessageCount);
    bind(lib, "KDBC_GetMessageByIndex", getMessageByIndex);
    bind(lib, "KDBC_GetValDescPairCount", getValDescPairCount);
    bind(lib, "KDBC_GetValDescPair", getValDescPair);
    bind(lib, "KDBC_Decode", decode);
    bind(lib, "KDBC_Encode", encode);
    bind(lib, "KDBC_ClrMessage", clrMessage);
    bind(lib, "KDBC_InsertMessage", insertMessage);
    bind(lib, "KDBC_DeleteMessage", deleteMessage);
    bind(lib, "KDBC_CalcPhysicalValue", calcPhysicalValue);
    bind(lib, "KDBC_CalcRawValue", calcRawValue);
    bind(lib, "KDBC_GetLoadReport", getLoadReport);
    bind(lib, "KDBC_GetLoadReportSized", getLoadReportSized);
    bind(lib, "KDBC_LoadFileAs", loadFileAs);
}

void QKemsigLib::clearAll()
{
    init = nullptr;
    release = nullptr;
    loadFile = nullptr;
    setProtocol = nullptr;
    getProtocol = nullptr;
    getMessageCount = nullptr;
    getMessageByIndex = nullptr;
    getValDescPairCount = nullptr;
    getValDescPair = nullptr;
    decode = nullptr;
    encode = nullptr;
    clrMessage = nullptr;
    insertMessage = nullptr;
    deleteMessage = nullptr;
    calcPhysicalValue = nullptr;
    calcRawValue = nullptr;
    getLoadReport = nullptr;
    getLoadReportSized = nullptr;
    loadFileAs = nullptr;
}
