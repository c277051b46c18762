// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/pkfactory/pkfixture.h"

#include "tests/platform/ziplib/ziptest.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

// The parent's current environment, which runProgram copies into the child's unless
// cleanEnvironment is set.
extern char **environ;

namespace hb::pktest {

using hb::ziptest::readFile;
using hb::ziptest::sh;

// The copy is made only on the first call, since a function-local static is initialized once;
// later calls return the same string. "cp -rL" follows symbolic links, so the copy holds real
// files rather than links back into the build root. The trailing "/" lets callers append a file
// name directly.
const std::string &installation()
{
    static const std::string folder = [] {
        const std::string copy = hb::ziptest::makeTempFolder() + "/Harbel98";
        sh("cp -rL '" HB_BUILD_ROOT "' '" + copy + "'");
        return copy + "/";
    }();
    return folder;
}

const Factory &factory()
{
    // If the library does not load, all four pointers stay nullptr. Because the lambda runs only
    // once, that result is kept for the rest of the run. The handle is never closed, so the
    // pointers stay valid for the life of the program.
    static const Factory f = [] {
        Factory out;
        // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather
        // than at the first call. RTLD_LOCAL keeps the library's symbols out of the global
        // namespace.
        void *lib = ::dlopen((installation() + "libpkfactry.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return out;
        // A symbol that is not found leaves only its own pointer null.
        out.setInt = reinterpret_cast<decltype(out.setInt)>(::dlsym(lib, "SetPkInt"));
        out.setString = reinterpret_cast<decltype(out.setString)>(::dlsym(lib, "SetPkString"));
        out.removeKey = reinterpret_cast<decltype(out.removeKey)>(::dlsym(lib, "RemovePkKey"));
        out.create = reinterpret_cast<decltype(out.create)>(::dlsym(lib, "CreatePkPackage"));
        return out;
    }();
    return f;
}

std::string scriptFor(const std::string &folder, const std::string &templateName,
                      const std::string &zip, const std::string &output)
{
    // The script is always named work.pks, so a second call with the same folder overwrites the
    // first script.
    const std::string script = folder + "/work.pks";
    hb::ziptest::writeFile(script, readFile(installation() + templateName));
    // Key 100 gets the zip path and key 101 the output path. They are written into the fresh copy
    // of the template, so the template in the installation copy stays unchanged.
    factory().setString(script.c_str(), 100, zip.c_str());
    factory().setString(script.c_str(), 101, output.c_str());
    return script;
}

bool makeCertificate(const std::string &folder, const std::string &kind, bool passphrase,
                     const std::string &subject, std::string *certPath, std::string *keyPath)
{
    // If openssl is missing, the function returns here and leaves certPath and keyPath untouched.
    if (!hb::ziptest::haveProgram("openssl"))
        return false;
    // For example, kind "ec" with a passphrase gives "ec-locked-cert.crt" and "ec-locked-key.pvk".
    const std::string name = kind + (passphrase ? "-locked" : "");
    *certPath = folder + "/" + name + "-cert.crt";
    *keyPath = folder + "/" + name + "-key.pvk";
    // Any kind other than "rsa" or "ec" gets an ed25519 key.
    const std::string algorithm = kind == "rsa"  ? "-newkey rsa:2048"
                                  : kind == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:P-256"
                                                 : "-newkey ed25519";
    // Without a passphrase, -nodes writes the private key unencrypted.
    const std::string pass = passphrase ? " -passout pass:secret" : " -nodes";
    // openssl's error output is discarded, and the result is true only when the shell reports exit
    // status 0.
    return sh("openssl req -x509 " + algorithm + pass + " -keyout '" + *keyPath + "' -out '" +
              *certPath + "' -days 30 -subj '" + subject + "' 2>/dev/null") == 0;
}

ProgramRun runProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                      bool cleanEnvironment)
{
    // exitCode keeps its default of -1 when the program cannot be spawned.
    ProgramRun run;
    const std::string folder = hb::ziptest::makeTempFolder();
    const std::string outPath = folder + "/out", errPath = folder + "/err";
    std::vector<std::string> environment;
    // Inherited entries come first and the extra items are appended, so a name given in both
    // places appears twice in the child's environment.
    if (!cleanEnvironment)
        for (char **e = environ; *e; ++e)
            environment.push_back(*e);
    for (const std::string &item : env)
        environment.push_back(item);
    // These are pointers into the strings held by argv and environment, which outlive the spawn.
    // Both arrays end with nullptr, as posix_spawn requires.
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard input is /dev/null, and stdout and stderr go to files in a temporary
    // folder made for this call. That folder is new, so no old content can remain in the files.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal is reported as 128 plus the signal number, as shells do;
        // SIGKILL (9), for example, gives 137.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The outputs are read after the child has finished. The folder is then removed, so the text
    // survives only in the returned struct.
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    hb::ziptest::removeTree(folder);
    return run;
}

// Empty lines are dropped.
std::vector<std::string> logLines(const std::string &path)
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace hb::pktest
