/*
 * Constructs the object without a parent, so no QObject parent deletes it.
 */
#include "CSwitchBoard.h"

CSwitchBoard::CSwitchBoard()
    : QObject(nullptr)
{
}
