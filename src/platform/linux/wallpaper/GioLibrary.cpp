// SPDX-License-Identifier: GPL-3.0-or-later
#include "GioLibrary.h"

#include <dlfcn.h>

namespace platform {

const GioLibrary* GioLibrary::get()
{
    static const GioLibrary* const library = []() -> const GioLibrary* {
        // Kept loaded for the rest of the run: GIO cannot be unloaded safely.
        void* handle = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static GioLibrary functions;
        bool complete = true;
#define TESSALO_GIO_RESOLVE(name)                                                                            \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                              \
    complete = complete && functions.name != nullptr;
        TESSALO_GIO_FUNCTIONS(TESSALO_GIO_RESOLVE)
#undef TESSALO_GIO_RESOLVE
        return complete ? &functions : nullptr;
    }();
    return library;
}

} // namespace platform
