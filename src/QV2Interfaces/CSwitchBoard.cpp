#include "QV2Interfaces/CSwitchBoard.h"

CSwitchBoard::CSwitchBoard()
    : QObject(nullptr)
{
}
