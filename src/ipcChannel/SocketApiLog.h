#pragma once

#include "threading/LogMessageTemplate.h"

// Log lines about one channel begin with its id, those of a protocol handler with the name of
// its channel configuration.
#define QV_CHANNELID_LOG(type, id) QV_LOG(type) << "[ChannelID:" << (id) << "]\t"
#define QV_CHANNELNAME_LOG(type, name) QV_LOG(type) << "[ChannelName:" << (name) << "]\t"
