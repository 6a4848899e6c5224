#pragma once
// The OpenAPI 3 description of VimkoWeb's API, served at /api/openapi.json.
// It is the contract for the page and for programs outside the project.

extern const char kOpenApiDocument[];
