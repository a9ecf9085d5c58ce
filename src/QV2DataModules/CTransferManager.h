#pragma once

// The transfer manager lives with the reader-writer engine; this name stays for the includes
// that only need its message codes.
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
