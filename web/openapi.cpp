#include "web/openapi.h"

// Kept as one JSON text: the document is read by people as much as by tools.
const char kOpenApiDocument[] = R"json({
  "openapi": "3.0.3",
  "info": {
    "title": "VimkoWeb",
    "version": "1",
    "description": "The fleet in the browser: units, positions, routes, driver messages and tachograph files. JSON throughout. Every call but POST /api/session and this document needs the session cookie that POST /api/session sets; without it the answer is 401. A unit of another company answers 404. Bad input answers 400 with {\"error\": text}. Times are ISO 8601 UTC; latitude and longitude are decimal degrees with six decimals. Texts are UTF-8 here and Windows-1250 in the units."
  },
  "components": {
    "securitySchemes": {
      "session": {"type": "apiKey", "in": "cookie", "name": "vimko_session"}
    },
    "parameters": {
      "unit": {"name": "id", "in": "path", "required": true, "schema": {"type": "integer", "minimum": 1}},
      "from": {"name": "from", "in": "query", "required": true, "schema": {"type": "string", "format": "date-time"}, "example": "2026-03-07T06:00:00Z"},
      "to": {"name": "to", "in": "query", "required": true, "schema": {"type": "string", "format": "date-time"}, "description": "Later than from, at most 31 days after it; the range excludes to."}
    },
    "schemas": {
      "Error": {"type": "object", "required": ["error"], "properties": {"error": {"type": "string"}}},
      "Last": {
        "type": "object", "nullable": true,
        "description": "The unit's newest stored row; lat and lon are null when it had no fix.",
        "properties": {
          "time": {"type": "string", "format": "date-time"},
          "lat": {"type": "number", "nullable": true},
          "lon": {"type": "number", "nullable": true},
          "kph": {"type": "number", "nullable": true},
          "course": {"type": "number", "nullable": true},
          "fix": {"type": "boolean"}
        }
      },
      "Unit": {
        "type": "object",
        "required": ["id", "serial", "description", "vin", "vrn", "company", "online", "last"],
        "properties": {
          "id": {"type": "integer"},
          "serial": {"type": "string"},
          "description": {"type": "string"},
          "vin": {"type": "string"},
          "vrn": {"type": "string"},
          "company": {"type": "integer", "nullable": true},
          "online": {"type": "boolean", "description": "A row stored within the last 15 minutes."},
          "state": {"type": "string", "enum": ["moving", "standing", "nofix", "offline"]},
          "last": {"$ref": "#/components/schemas/Last"}
        }
      },
      "UnitDetail": {
        "allOf": [{"$ref": "#/components/schemas/Unit"}, {
          "type": "object",
          "properties": {
            "row": {"type": "object", "nullable": true, "additionalProperties": true,
                    "description": "The newest locdata row, one member per column under the column's name (null when not reported), plus lat and lon."}
          }
        }]
      },
      "Position": {
        "type": "object", "required": ["time", "lat", "lon", "kph", "course"],
        "properties": {
          "time": {"type": "string", "format": "date-time"},
          "lat": {"type": "number"}, "lon": {"type": "number"},
          "kph": {"type": "number", "nullable": true},
          "course": {"type": "number", "nullable": true}
        }
      },
      "Stop": {
        "type": "object",
        "properties": {
          "from": {"type": "string", "format": "date-time"},
          "to": {"type": "string", "format": "date-time"},
          "minutes": {"type": "integer"},
          "lat": {"type": "number"}, "lon": {"type": "number"}
        }
      },
      "Message": {
        "type": "object", "required": ["id", "direction", "time", "text", "status"],
        "properties": {
          "id": {"type": "integer", "description": "The inbox or outbox row id."},
          "direction": {"type": "string", "enum": ["in", "out"]},
          "time": {"type": "string", "format": "date-time"},
          "addr": {"type": "string"},
          "text": {"type": "string"},
          "status": {"type": "string", "enum": ["received", "waiting", "delivered", "given up"]},
          "attempts": {"type": "integer"},
          "delivered": {"type": "string", "format": "date-time", "nullable": true}
        }
      },
      "Download": {
        "type": "object",
        "properties": {
          "id": {"type": "integer"},
          "time": {"type": "string", "format": "date-time"},
          "request": {"type": "integer"},
          "attempts": {"type": "integer"},
          "acknowledged": {"type": "string", "format": "date-time", "nullable": true},
          "status": {"type": "integer", "nullable": true},
          "state": {"type": "string", "enum": ["waiting", "given up", "acknowledged", "downloading", "complete", "failed"]},
          "file": {"type": "string", "nullable": true},
          "updated": {"type": "string", "format": "date-time", "nullable": true}
        }
      },
      "TachoFile": {
        "type": "object", "required": ["file", "name", "size", "time", "state"],
        "properties": {
          "file": {"type": "string"},
          "name": {"type": "string", "description": "Card number and holder, or VIN and registration; unknown when the file names none."},
          "size": {"type": "integer"},
          "time": {"type": "string", "format": "date-time"},
          "state": {"type": "string", "enum": ["OK", "ERROR"]},
          "serial": {"type": "string"},
          "unit": {"type": "integer", "nullable": true}
        }
      },
      "Live": {
        "type": "object",
        "properties": {
          "unit": {"type": "integer"},
          "time": {"type": "string", "format": "date-time"},
          "lat": {"type": "number", "nullable": true},
          "lon": {"type": "number", "nullable": true},
          "kph": {"type": "number", "nullable": true},
          "course": {"type": "number", "nullable": true},
          "fix": {"type": "boolean"}
        }
      },
      "Created": {"type": "object", "required": ["id"], "properties": {"id": {"type": "integer"}}}
    },
    "responses": {
      "Error": {"description": "Refused", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}}
    }
  },
  "security": [{"session": []}],
  "paths": {
    "/api/openapi.json": {"get": {"security": [], "summary": "This document", "responses": {"200": {"description": "OpenAPI 3"}}}},
    "/api/session": {
      "post": {
        "security": [], "summary": "Sign in",
        "requestBody": {"required": true, "content": {"application/json": {"schema": {"type": "object", "required": ["user", "password"], "properties": {"user": {"type": "string"}, "password": {"type": "string"}}}}}},
        "responses": {
          "204": {"description": "Signed in; the session cookie (HttpOnly, SameSite=Strict) is set"},
          "400": {"$ref": "#/components/responses/Error"},
          "401": {"$ref": "#/components/responses/Error"},
          "429": {"description": "Five failed sign-ins from this address within a minute: closed for a minute (Retry-After)"}
        }
      },
      "get": {"summary": "The signed-in user", "responses": {"200": {"description": "user, role, company, tiles (the tile address or null)"}, "401": {"$ref": "#/components/responses/Error"}}},
      "delete": {"summary": "Sign out: the session ends on the server", "responses": {"204": {"description": "Signed out"}, "401": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units": {
      "get": {"summary": "Every unit the user may see, with its newest position",
              "responses": {"200": {"description": "Units", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Unit"}}}}}, "401": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units/{id}": {
      "get": {"summary": "One unit and its newest row", "parameters": [{"$ref": "#/components/parameters/unit"}],
              "responses": {"200": {"description": "The unit", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/UnitDetail"}}}}, "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units/{id}/positions": {
      "get": {"summary": "The unit's route in time order",
              "parameters": [{"$ref": "#/components/parameters/unit"}, {"$ref": "#/components/parameters/from"}, {"$ref": "#/components/parameters/to"},
                             {"name": "format", "in": "query", "schema": {"type": "string", "enum": ["json", "gpx", "csv"], "default": "json"}}],
              "responses": {"200": {"description": "Positions", "content": {
                  "application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Position"}}},
                  "application/gpx+xml": {"schema": {"type": "string"}},
                  "text/csv": {"schema": {"type": "string"}}}},
                "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units/{id}/stops": {
      "get": {"summary": "Where the unit stood at least 5 minutes within the range",
              "parameters": [{"$ref": "#/components/parameters/unit"}, {"$ref": "#/components/parameters/from"}, {"$ref": "#/components/parameters/to"}],
              "responses": {"200": {"description": "Stops", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Stop"}}}}}, "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units/{id}/messages": {
      "get": {"summary": "The conversation with the driver, oldest first", "parameters": [{"$ref": "#/components/parameters/unit"}],
              "responses": {"200": {"description": "Messages", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Message"}}}}}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}},
      "post": {"summary": "Queue a message for the driver (dispatcher or admin)", "parameters": [{"$ref": "#/components/parameters/unit"}],
               "requestBody": {"required": true, "content": {"application/json": {"schema": {"type": "object", "required": ["text"], "properties": {
                   "text": {"type": "string", "maxLength": 150, "description": "Characters of Windows-1250 only"},
                   "addr": {"type": "string", "description": "The address field; the user name when left out; cut to 16 characters"}}}}}},
               "responses": {"201": {"description": "Queued", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Created"}}}}, "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}, "403": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/units/{id}/downloads": {
      "get": {"summary": "The unit's remote tachograph download requests, oldest first", "parameters": [{"$ref": "#/components/parameters/unit"}],
              "responses": {"200": {"description": "Requests", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/Download"}}}}}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}},
      "post": {"summary": "Order a remote company download (dispatcher or admin)", "parameters": [{"$ref": "#/components/parameters/unit"}],
               "requestBody": {"required": true, "content": {"application/json": {"schema": {"type": "object", "required": ["request"], "properties": {"request": {"type": "integer", "minimum": 0, "maximum": 65535}}}}}},
               "responses": {"201": {"description": "Queued", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Created"}}}}, "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}, "403": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/tachograph/files": {
      "get": {"summary": "The tachograph files of the user's units, newest first",
              "responses": {"200": {"description": "Files", "content": {"application/json": {"schema": {"type": "array", "items": {"$ref": "#/components/schemas/TachoFile"}}}}}, "401": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/tachograph/files/{file}": {
      "get": {"summary": "One file's bytes", "parameters": [{"name": "file", "in": "path", "required": true, "schema": {"type": "string"}}],
              "responses": {"200": {"description": "The file", "content": {"application/octet-stream": {"schema": {"type": "string", "format": "binary"}}}}, "401": {"$ref": "#/components/responses/Error"}, "404": {"$ref": "#/components/responses/Error"}}}
    },
    "/api/live": {
      "get": {"summary": "The live stream: a WebSocket; each text message is one Live object, sent within a second of the row being stored",
              "responses": {"101": {"description": "Switching to WebSocket", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Live"}}}}, "400": {"$ref": "#/components/responses/Error"}, "401": {"$ref": "#/components/responses/Error"}}}
    }
  }
})json";
