#pragma once

// The components of the reader-writer engine, for the reader-writer main.
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageListener.h"
#include "ReaderWriter/DownloadTransfer/CDownLoadMessageThread.h"
#include "ReaderWriter/UploadTransfer/MessageBuilder/CUploadEventListener.h"
