#pragma once

#include "online/API_Adaptor.h"

/** What the search views share in reading the answers of the library's web client.
    Message thread. */
namespace gl::store
{
/** True when r answers the web-service path (its address without the query). */
bool answers (const API_Adaptor::Response& r, const char* path);

/** True when r is a failure: no whole answer, a status that is not 2xx, or text that is
    not JSON. */
bool isFailedAnswer (const API_Adaptor::Response& r);
} // namespace gl::store
