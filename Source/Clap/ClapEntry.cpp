// The module's only exported symbol. Built into Nimbara.clap alone, so the static library that
// the tests link stays free of it.

#include "Clap/ClapPluginFactory.h"

extern "C" NIMBARA_CLAP_EXPORT const clap_plugin_entry clap_entry {
    ClapPluginFactory::clapVersion,
    ClapPluginFactory::initialise,
    ClapPluginFactory::shutdown,
    ClapPluginFactory::getFactory,
};
