#include "IFSFileTypes.h"

IFSFileTypes::~IFSFileTypes() { }
