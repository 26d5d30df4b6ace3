// The ESXi user name and password travel inside the object path text
// ("https://user:password@host/..."), and an "@" or ":" in either can move
// the host and port that the path parses to. Every path a request goes to is
// parsed here and held against the server that -i names.
#pragma once

#include <string>

#include "cim/url.h"
#include "xml/errors.h"

// A path that would send the request, and the credentials with it, to
// another server than the one -i names.
class RedirectedCredentials : public URLException {
public:
    RedirectedCredentials();
};

// Parses `path` (as URL does, same exceptions) and refuses it, before any
// request, when its host, port or zone differ from what "https://" + `host`
// parses to (or when that does not parse).
URL ParseServerPath(const std::string& path, const std::string& host);
