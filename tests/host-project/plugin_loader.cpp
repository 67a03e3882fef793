// Loads the plugin given as argument with dlopen, asks it for one lookup, and checks that dlclose
// unloads it (glibc never unloads a plugin that binds a GNU unique symbol). The loader is a C++
// program, as an analysis host is: the C++ runtime is loaded, and relocated, before any plugin.
#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string path = argv[1];
    void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    using Lookup = int (*)(const char*, const char*);
    const auto lookup = reinterpret_cast<Lookup>(dlsym(plugin, "token_plugin_scope_matches"));
    const bool ok = lookup && lookup("tcp.port", "tcp") == 1 && lookup("tcp.nothing", "tcp") == 0;
    std::printf("plugin lookup through dlopen: %s\n", ok ? "ok" : "FAILED");
    dlclose(plugin);
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    std::printf("plugin unloaded by dlclose: %s\n", still ? "NO (it stays mapped)" : "yes");
    if (still) dlclose(still);
    return ok && !still ? 0 : 1;
}
