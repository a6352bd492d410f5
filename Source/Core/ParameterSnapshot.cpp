/*
 * Copies the working values into and out of the atomic snapshot by walking the parameter table; a
 * row without an engine field is passed over.
 */
#include "Core/ParameterSnapshot.h"

#include "Core/ParameterTable.h"

ParameterSnapshot::ParameterSnapshot() noexcept { store (WorkingValues {}); }

void ParameterSnapshot::store (const WorkingValues& v) noexcept
{
    for (const auto& info : parameterTable)
        info.engine.publish (v, *this);
}

WorkingValues ParameterSnapshot::load() const noexcept
{
    WorkingValues v;
    for (const auto& info : parameterTable)
        info.engine.fetch (*this, v);
    return v;
}
