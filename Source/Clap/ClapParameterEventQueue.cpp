/*
 * Stores one entry in the fifo's next free slot, or records an overflow for the reader when none
 * is left.
 */
#include "Clap/ClapParameterEventQueue.h"

bool ClapParameterEventQueue::push (const Entry& entry) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 + size2 == 0)
    {
        overflowed.store (true);
        return false;
    }

    entries[(size_t)(size1 > 0 ? start1 : start2)] = entry;
    // Makes the slot visible to the reader, so the entry must be written first.
    fifo.finishedWrite (1);
    return true;
}
