// /makeshortcut and /makeadmin through batkit.exe: the link read back with
// the Shell Link object, the copy's resources read back with the loader.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <set>

#include "e2e/harness.h"
#include "system/manifest.h"

using namespace e2e;

namespace {

struct LinkFields {
    std::string path, arguments, description, workingDirectory, icon;
    // Starts at -1 so that the later check for 0 proves the index was really read from the link.
    int iconIndex = -1;
};

// Fills out only when the link object was created and the file loaded; on false the fields keep
// their earlier values.
bool readLink(const std::string& file, LinkFields& out) {
    // COM has to be initialised on this thread before CoCreateInstance can succeed.
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    if (ok) {
        wchar_t wide[MAX_PATH];
        // IPersistFile takes a wide path; the length -1 makes the conversion include the
        // terminator.
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        ok = SUCCEEDED(persist->Load(wide, STGM_READ));
        persist->Release();
    }
    if (ok) {
        char buf[1024];
        // The buffer is emptied before each getter, so a call that writes nothing yields an empty
        // field and not the text of the one before.
        buf[0] = 0;
        // SLGP_RAWPATH asks for the path as stored, with any environment variables left
        // unexpanded.
        link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH);
        out.path = buf;
        buf[0] = 0;
        link->GetArguments(buf, sizeof buf);
        out.arguments = buf;
        buf[0] = 0;
        link->GetDescription(buf, sizeof buf);
        out.description = buf;
        buf[0] = 0;
        link->GetWorkingDirectory(buf, sizeof buf);
        out.workingDirectory = buf;
        buf[0] = 0;
        link->GetIconLocation(buf, sizeof buf, &out.iconIndex);
        out.icon = buf;
    }
    link->Release();
    return ok;
}

// The resources of a program as the loader sees them: "type/name" entries
// and the bytes of RT_MANIFEST 1.
struct Resources {
    // A set makes comparisons independent of the enumeration order; a resource present in several
    // languages counts once.
    std::set<std::string> entries;
    std::string manifest;
};

// A numeric id is carried in the pointer value itself and must not be read as a string; id 16
// becomes "#16".
std::string resName(LPCSTR id) {
    return IS_INTRESOURCE(id) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(id)) : std::string(id);
}

// param carries the Resources object through the loader's callbacks. Returning TRUE keeps the
// enumeration going; FALSE would end it early.
BOOL CALLBACK onName(HMODULE, LPCSTR type, LPSTR name, LONG_PTR param) {
    reinterpret_cast<Resources*>(param)->entries.insert(resName(type) + "/" + resName(name));
    return TRUE;
}

// Runs a nested enumeration of the names of this type and hands the same param on to onName.
BOOL CALLBACK onType(HMODULE module, LPSTR type, LONG_PTR param) {
    EnumResourceNamesA(module, type, onName, param);
    return TRUE;
}

Resources readResources(const std::string& exe) {
    Resources r;
    // Loading as a data file maps the program without running its code. If that fails, the result
    // stays empty.
    HMODULE m = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!m) return r;
    EnumResourceTypesA(m, onType, reinterpret_cast<LONG_PTR>(&r));
    if (HRSRC res = FindResourceExA(m, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), 0)) {
        const char* data = static_cast<const char*>(LockResource(LoadResource(m, res)));
        // Resource data has no terminator, so its length comes from SizeofResource. The copy must
        // be made before FreeLibrary unmaps the bytes.
        r.manifest.assign(data, SizeofResource(m, res));
    }
    FreeLibrary(m);
    return r;
}

}  // namespace

TEST(Shortcut, FivePropertiesReadBack) {
    const std::string dir = makeTempSubdir("link");
    const std::string target = batkitPath();
    const std::string full = joinPath(dir, "full.lnk"), bare = joinPath(dir, "bare.lnk");
    const std::vector<RunResult> runs = runMany({
        quoteArgs({"/makeshortcut", target, full, "/strlen -a b", "Counts letters", dir}),
        quoteArgs({"/makeshortcut", target, bare, "", "", ""}),
        quoteArgs({"/makeshortcut", target, joinPath(dir, "no such folder\\x.lnk"), "a", "b", "c"}),
    });
    // The third run fails for want of its folder, yet it is as silent as the others; only the
    // files tell the outcomes apart.
    for (const RunResult& r : runs) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    LinkFields f;
    ASSERT_TRUE(readLink(full, f));
    // Windows paths ignore case, so paths are compared without it, while arguments and description
    // must match exactly.
    EXPECT_STRCASEEQ(f.path.c_str(), target.c_str());
    EXPECT_EQ(f.arguments, "/strlen -a b");
    EXPECT_EQ(f.description, "Counts letters");
    EXPECT_STRCASEEQ(f.workingDirectory.c_str(), dir.c_str());
    // No icon is passed to the command: the link takes the target's first icon.
    EXPECT_STRCASEEQ(f.icon.c_str(), target.c_str());
    EXPECT_EQ(f.iconIndex, 0);

    LinkFields b;
    ASSERT_TRUE(readLink(bare, b));
    EXPECT_STRCASEEQ(b.path.c_str(), target.c_str());
    EXPECT_EQ(b.arguments, "");
    EXPECT_EQ(b.description, "");
    EXPECT_EQ(b.workingDirectory, "");
    EXPECT_STRCASEEQ(b.icon.c_str(), target.c_str());
    EXPECT_FALSE(fileExists(joinPath(dir, "no such folder\\x.lnk")));
}

TEST(Manifest, CopyWithTheElevationManifest) {
    const std::string dir = makeTempSubdir("admin");
    const std::string source = batkitPath();
    const Resources original = readResources(source);
    // Type 16 is the version resource. Having it in the source gives the later comparisons
    // something besides the manifest to keep or to strip.
    ASSERT_TRUE(original.entries.count("#16/#1")) << "batkit.exe carries a version resource";

    const std::string keep = joinPath(dir, "keep.exe"), strip = joinPath(dir, "strip.exe"),
                      zero = joinPath(dir, "zero.exe");
    const std::string existing = joinPath(dir, "existing.exe");
    ASSERT_TRUE(writeFile(existing, "already here"));
    const std::string text = joinPath(dir, "notes.txt"), textCopy = joinPath(dir, "notes.exe");
    ASSERT_TRUE(writeFile(text, "not a program"));
    const std::vector<RunResult> runs = runMany({
        quoteArgs({"/makeadmin", source, keep, ""}),
        quoteArgs({"/makeadmin", source, strip, "1"}),
        quoteArgs({"/makeadmin", source, zero, "0"}),
        quoteArgs({"/makeadmin", source, existing, "1"}),
        quoteArgs({"/makeadmin", joinPath(dir, "missing.exe"), joinPath(dir, "never.exe"), "0"}),
        quoteArgs({"/makeadmin", text, textCopy, "0"}),
    });
    // In the order of the runs: three copies made, then an existing target, a missing source and a
    // source that is not a program, each answered with 0.
    const char* expected[] = {"1", "1", "1", "0", "0", "0"};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].out, expected[i]) << i;
        EXPECT_EQ(runs[i].err, "") << i;
    }

    for (const std::string& copy : {keep, strip, zero}) {
        const Resources r = readResources(copy);
        EXPECT_EQ(r.manifest, batkit::system::elevationManifest()) << copy;
    }
    // Without the delete flag every other resource stays; with it only the
    // manifest is left.
    std::set<std::string> kept = readResources(keep).entries;
    // Equal sets also mean that the source already had a #24/#1 entry, so the manifest was
    // replaced and not added beside it.
    EXPECT_EQ(kept, original.entries);
    // The flag "0" behaves like the empty one; of the flags tried here only "1" strips.
    EXPECT_EQ(readResources(zero).entries, original.entries);
    EXPECT_EQ(readResources(strip).entries, std::set<std::string>{"#24/#1"});

    // A target that already exists is refused and keeps its bytes.
    EXPECT_EQ(readFile(existing), "already here");
    EXPECT_FALSE(fileExists(joinPath(dir, "never.exe")));
    // Not a program: the plain copy stays.
    EXPECT_EQ(readFile(textCopy), "not a program");
}
