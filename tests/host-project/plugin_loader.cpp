// Loads the plugin given as argument with dlopen and asks it for one lookup.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    using Lookup = int (*)(const char*, const char*);
    const auto lookup = reinterpret_cast<Lookup>(dlsym(plugin, "token_plugin_scope_matches"));
    const bool ok = lookup && lookup("tcp.port", "tcp") == 1 && lookup("tcp.nothing", "tcp") == 0;
    std::printf("plugin lookup through dlopen: %s\n", ok ? "ok" : "FAILED");
    dlclose(plugin);
    return ok ? 0 : 1;
}
