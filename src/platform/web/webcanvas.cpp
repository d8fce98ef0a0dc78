#include "platform/web/webcanvas.hpp"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/wrap.hpp"

namespace {
/// The canvas that receives Pointer Events; one program runs per page.
WebCanvas* current = nullptr;

/// The Pointer Events that the glue forwards. Their numbers, and those of the pointer kinds and the
/// page's buttons, are given to the glue when it starts listening: the JavaScript has none.
enum PointerEvent : int { pointerdown, pointermove, pointerup, pointercancel, lostpointercapture };

// The browser's side of the glue: only what <emscripten/html5.h> does not offer (Pointer Events,
// pointer capture, the context menu, WebGL's creation error, the page's message line). Every
// event goes straight to webpointer(); its state lives in C++.
// clang-format off
EM_JS(void, listenpointer, (const char* selector, int width, int height, int down, int move,
                            int up, int cancel, int lost, int mouse, int pen, int touch), {
    const canvas = document.querySelector(UTF8ToString(selector));
    const kinds = {mouse: mouse, pen: pen, touch: touch};
    const send = function(type, e) {
        // The frame's pixels, width × height over the canvas whatever its size.
        const r = canvas.getBoundingClientRect();
        const x = Math.floor((e.clientX - r.left) * width / r.width);
        const y = Math.floor((e.clientY - r.top) * height / r.height);
        const kind = e.pointerType in kinds ? kinds[e.pointerType] : mouse;
        _webpointer(type, e.pointerId, kind, e.buttons, x, y);
    };
    canvas.addEventListener("pointerdown", function(e) {
        send(down, e);
        // A drag outside keeps moving the rope. Capture throws for a pointer that is no longer
        // active; the press has been forwarded all the same.
        try {
            canvas.setPointerCapture(e.pointerId);
        } catch (ignored) {
        }
    });
    canvas.addEventListener("pointermove", function(e) { send(move, e); });
    canvas.addEventListener("pointerup", function(e) { send(up, e); });
    canvas.addEventListener("pointercancel", function(e) { send(cancel, e); });
    canvas.addEventListener("lostpointercapture", function(e) { send(lost, e); });
    canvas.addEventListener("contextmenu", function(e) { e.preventDefault(); });
});

// The page's two buttons: each click is one press of the pointer button it stands for, from a
// mouse, a finger, a key or a switch alike.
EM_JS(void, listenbuttons, (int hang, int takeaway), {
    const bind = function(id, n) {
        const button = document.getElementById(id);
        if (button) button.addEventListener("click", function() { _webclick(n); });
    };
    bind("hang", hang);
    bind("takeaway", takeaway);
});

// The canvas's size on the screen in device pixels, from now on: the drawing buffer follows it,
// so that each pixel drawn is a pixel of the screen. Where the browser does not count device
// pixels (WebKit), its CSS size times devicePixelRatio; a pixel more or less there is shown
// pixelated, never blurred.
EM_JS(void, followsize, (const char* selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    const seen = new ResizeObserver(function(entries) {
        const e = entries[entries.length - 1];
        const box = e.devicePixelContentBoxSize && e.devicePixelContentBoxSize[0];
        if (box) _webresize(box.inlineSize, box.blockSize);
        else _webresize(Math.round(e.contentRect.width * devicePixelRatio),
                        Math.round(e.contentRect.height * devicePixelRatio));
    });
    try {
        seen.observe(canvas, {box: "device-pixel-content-box"});
    } catch (unsupported) {
        seen.observe(canvas);
    }
});

// The count as the rope's value, which a screen reader says at once when the rope gets the
// focus and, while it has it, when the value changes; otherwise (a page button pressed, or the
// same count again after a press that changed nothing) in the polite live region, which it says
// later: Orca holds each polite message a tenth of a second, one after another. A change said
// as the value while a live message may still be waiting would be overtaken by it, so it goes
// into the live region too, after that message: the last thing said is the count the rope
// shows. Otherwise never both, which would say it twice. Orca drops the live messages it holds
// when a key goes down, before the page hears the key (watchspeech). It also drops a live
// message equal to the one before it, so every other message ends in a no-break space, which is
// not spoken.
EM_JS(void, announce, (const char* text, int n), {
    const t = UTF8ToString(text);
    const canvas = document.getElementById("canvas");
    const said = !!canvas && document.activeElement === canvas &&
                 canvas.getAttribute("aria-valuetext") !== t;
    if (canvas) {
        canvas.setAttribute("aria-valuetext", t);
        canvas.setAttribute("aria-valuenow", n);
    }
    const status = document.getElementById("count");
    if (status && (!said || Module.livewaiting)) {
        Module.oddmessage = !Module.oddmessage;
        Module.livewaiting = true;
        const line = document.createElement("span");
        line.textContent = Module.oddmessage ? t + "\u00a0" : t;
        status.replaceChildren(line);
    }
});

// A key that reaches the page has reached the screen reader first, which dropped the live
// messages it still held: none waits any more (see announce).
EM_JS(void, watchspeech, (), {
    document.addEventListener("keydown", function() { Module.livewaiting = false; }, true);
});

EM_JS(void, watchcreation, (const char* selector), {
    const canvas = document.querySelector(UTF8ToString(selector));
    canvas.addEventListener("webglcontextcreationerror",
                            function(e) { Module.creationerror = e.statusMessage; });
});

EM_JS(char*, creationerror, (), {
    const text = Module.creationerror || "the browser gave no reason";
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

EM_JS(void, showmessage, (const char* text), {
    const message = document.getElementById("message");
    const help = document.getElementById("help");
    const t = UTF8ToString(text);
    message.textContent = t;
    message.hidden = !t;
    if (help) help.hidden = !!t;
});

// The page's failure: its plain words, the detail after them, the rope and its controls gone.
EM_JS(void, showfailure, (const char* detail, int graphics), {
    Module.fail(UTF8ToString(detail), !!graphics);
});
// clang-format on

std::string resultname(EMSCRIPTEN_RESULT r) {
    switch (r) {
    case EMSCRIPTEN_RESULT_NOT_SUPPORTED:
        return "EMSCRIPTEN_RESULT_NOT_SUPPORTED";
    case EMSCRIPTEN_RESULT_INVALID_TARGET:
        return "EMSCRIPTEN_RESULT_INVALID_TARGET";
    case EMSCRIPTEN_RESULT_UNKNOWN_TARGET:
        return "EMSCRIPTEN_RESULT_UNKNOWN_TARGET";
    case EMSCRIPTEN_RESULT_INVALID_PARAM:
        return "EMSCRIPTEN_RESULT_INVALID_PARAM";
    case EMSCRIPTEN_RESULT_FAILED:
        return "EMSCRIPTEN_RESULT_FAILED";
    default:
        return "result " + std::to_string(r);
    }
}

// The browser's events through <emscripten/html5.h>; `p` is the WebCanvas. Returning true
// prevents the event's default.
EM_BOOL onwheel(int, const EmscriptenWheelEvent* e, void* p) {
    static_cast<WebCanvas*>(p)->input().wheel(e->deltaY, static_cast<int>(e->deltaMode));
    return EM_FALSE; // the page may still scroll
}
EM_BOOL onblur(int, const EmscriptenFocusEvent*, void* p) {
    static_cast<WebCanvas*>(p)->input().releaseall();
    return EM_FALSE;
}
EM_BOOL onvisibilitychange(int, const EmscriptenVisibilityChangeEvent* e, void* p) {
    if (e->hidden) static_cast<WebCanvas*>(p)->input().releaseall();
    return EM_FALSE;
}
EM_BOOL oncontextlost(int, const void*, void* p) {
    static_cast<WebCanvas*>(p)->contextlost();
    return EM_TRUE; // without this the browser never gives the context back
}
EM_BOOL oncontextrestored(int, const void*, void* p) {
    static_cast<WebCanvas*>(p)->contextrestored();
    return EM_FALSE;
}

/// The DOM's key names for the keys that drive the rope; false for others.
bool ropekey(const EmscriptenKeyboardEvent& e, Key& key) {
    if (e.ctrlKey || e.altKey || e.metaKey) return false; // the browser's shortcuts
    static constexpr struct {
        const char* name;
        Key key;
    } keys[] = {{"ArrowLeft", Key::left},      {"ArrowRight", Key::right}, {"ArrowUp", Key::up},
                {"ArrowDown", Key::down},      {" ", Key::space},          {"Enter", Key::enter},
                {"Backspace", Key::backspace}, {"Delete", Key::deletekey}};
    for (const auto& k : keys) {
        if (std::strcmp(e.key, k.name) == 0) {
            // The keypad's Enter is a key of its own: held with the other, two presses.
            key = k.key == Key::enter && e.location == DOM_KEY_LOCATION_NUMPAD ? Key::keypadenter
                                                                               : k.key;
            return true;
        }
    }
    return false;
}

EM_BOOL onkey(int type, const EmscriptenKeyboardEvent* e, void* p) {
    Key key;
    if (!ropekey(*e, key)) return EM_FALSE; // Tab and the rest keep their meaning
    static_cast<WebCanvas*>(p)->key(key, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE; // no scrolling, no going back a page
}

/// performance.now(): milliseconds since the page opened, kept as a wrapping 32-bit count.
std::int32_t clock32() { return wrap32(static_cast<std::int64_t>(emscripten_get_now())); }
} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void webpointer(int type, int id, int kind, int buttons, int x,
                                                int y) {
    if (current) current->pointer(type, id, kind, buttons, x, y);
}

extern "C" EMSCRIPTEN_KEEPALIVE void webclick(int n) {
    if (current) current->click(n);
}

extern "C" EMSCRIPTEN_KEEPALIVE void webresize(int width, int height) {
    if (current) current->resize(width, height);
}

WebCanvas::WebCanvas(const char* selector, int width, int height)
    : selector_(selector), width_(width), height_(height) {}

WebCanvas::~WebCanvas() {
    if (current == this) current = nullptr;
    emscripten_html5_remove_all_event_listeners();
    if (context_ > 0) {
        gl_.drop(); // while its context is still there
        emscripten_webgl_destroy_context(context_);
    }
}

std::unique_ptr<WebCanvas> WebCanvas::Open(const char* selector, int width, int height,
                                           StartError& error) {
    std::unique_ptr<WebCanvas> self(new WebCanvas(selector, width, height));
    if (!self->sizebuffer(error) || !self->createcontext(error) || !self->startdrawing(error) ||
        !self->listen(error))
        return nullptr;
    return self;
}

bool WebCanvas::sizebuffer(StartError& error) {
    const char* selector = selector_.c_str();
    // A canvas that is not there has no size either: the sizing below fails and says so.
    double cssw = 0, cssh = 0;
    emscripten_get_element_css_size(selector, &cssw, &cssh);
    const double ratio = emscripten_get_device_pixel_ratio();
    drawwidth_ = cssw > 0 ? static_cast<int>(std::lround(cssw * ratio)) : width_;
    drawheight_ = cssh > 0 ? static_cast<int>(std::lround(cssh * ratio)) : height_;
    if (const EMSCRIPTEN_RESULT r =
            emscripten_set_canvas_element_size(selector, drawwidth_, drawheight_);
        r != EMSCRIPTEN_RESULT_SUCCESS) {
        error = {"the canvas cannot be sized (emscripten_set_canvas_element_size(" + selector_ +
                     "): " + resultname(r) + ")",
                 false};
        return false;
    }
    return true;
}

bool WebCanvas::createcontext(StartError& error) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE; // an opaque canvas, black where nothing is drawn
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE; // the same hard pixels as the desktop's lines
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 1;
    attributes.minorVersion = 0;
    // WebGL 1 alone draws the rope: asking for every extension would only delay the start.
    attributes.enableExtensionsByDefault = EM_FALSE;
    watchcreation(selector_.c_str());
    context_ = emscripten_webgl_create_context(selector_.c_str(), &attributes);
    if (context_ <= 0) {
        // 0: the browser gave no context (its reason came with webglcontextcreationerror);
        // below 0: emscripten refused the request.
        char* reason = creationerror();
        error = {std::string("WebGL is not available (emscripten_webgl_create_context: ") + reason,
                 true};
        if (context_ < 0)
            error.detail += ", " + resultname(static_cast<EMSCRIPTEN_RESULT>(context_));
        error.detail += ")";
        std::free(reason);
        return false;
    }
    if (const EMSCRIPTEN_RESULT r = emscripten_webgl_make_context_current(context_);
        r != EMSCRIPTEN_RESULT_SUCCESS) {
        error = {"WebGL is not available (emscripten_webgl_make_context_current: " + resultname(r) +
                     ")",
                 true};
        return false;
    }
    return true;
}

bool WebCanvas::startdrawing(StartError& error) {
    if (std::string why; !gl_.open(width_, height_, drawwidth_, drawheight_, why)) {
        error = {"WebGL cannot draw the rope (" + why + ")", true};
        return false;
    }
    return true;
}

bool WebCanvas::listen(StartError& error) {
    const char* selector = selector_.c_str();
    current = this;
    using Kind = PointerInput::Kind;
    listenpointer(selector, width_, height_, pointerdown, pointermove, pointerup, pointercancel,
                  lostpointercapture, static_cast<int>(Kind::mouse), static_cast<int>(Kind::pen),
                  static_cast<int>(Kind::touch));
    void* me = this;
    // Each registration can fail (an unknown target, an unsupported event): report the first.
    auto check = [&error](const char* call, EMSCRIPTEN_RESULT r) {
        if (r != EMSCRIPTEN_RESULT_SUCCESS && error.detail.empty())
            error = {"the browser's events cannot be followed (" + std::string(call) + ": " +
                         resultname(r) + ")",
                     false};
    };
    check("emscripten_set_keydown_callback",
          emscripten_set_keydown_callback(selector, me, EM_FALSE, onkey));
    check("emscripten_set_keyup_callback",
          emscripten_set_keyup_callback(selector, me, EM_FALSE, onkey));
    // Keys held when the canvas loses the focus are never heard going up.
    check("emscripten_set_blur_callback",
          emscripten_set_blur_callback(selector, me, EM_FALSE, onblur));
    listenbuttons(keybutton(Key::space), keybutton(Key::backspace)); // as the keys do
    check("emscripten_set_wheel_callback",
          emscripten_set_wheel_callback(selector, me, EM_FALSE, onwheel));
    check("emscripten_set_blur_callback",
          emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, me, EM_FALSE, onblur));
    check("emscripten_set_visibilitychange_callback",
          emscripten_set_visibilitychange_callback(me, EM_FALSE, onvisibilitychange));
    check("emscripten_set_webglcontextlost_callback",
          emscripten_set_webglcontextlost_callback(selector, me, EM_FALSE, oncontextlost));
    check("emscripten_set_webglcontextrestored_callback",
          emscripten_set_webglcontextrestored_callback(selector, me, EM_FALSE, oncontextrestored));
    followsize(selector);
    watchspeech();
    return error.detail.empty();
}

void WebCanvas::resize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == drawwidth_ && height == drawheight_))
        return; // hidden, or no change
    if (emscripten_set_canvas_element_size(selector_.c_str(), width, height) !=
        EMSCRIPTEN_RESULT_SUCCESS)
        return; // the buffer keeps its size, shown scaled
    drawwidth_ = width;
    drawheight_ = height;
    gl_.resize(width, height);
    render();
}

void WebCanvas::contextlost() {
    lost_ = true;
    // The objects died with the context, but the GL layer still holds them by name: release the
    // names, or every loss would leave a dead buffer and program behind.
    gl_.drop();
    ShowMessage("The graphics context was lost (webglcontextlost). The rope comes back when the "
                "browser restores it.");
}

void WebCanvas::contextrestored() {
    std::string error;
    if (!gl_.open(width_, height_, drawwidth_, drawheight_, error)) {
        ShowFailure({"the graphics context came back but cannot draw (" + error + ")", true});
        return;
    }
    lost_ = false;
    ShowMessage("");
    render(); // the last frame again, at once
}

void WebCanvas::pointer(int type, int id, int kind, int buttons, int x, int y) {
    const auto k = static_cast<PointerInput::Kind>(kind); // as listenpointer numbered them
    const std::int32_t now = clock32();
    switch (type) {
    case pointerdown:
        input_.down(id, k, buttons, x, y, now);
        break;
    case pointermove:
        input_.move(id, k, buttons, x, y, now);
        break;
    case pointerup:
        input_.up(id, k, buttons, x, y, now);
        break;
    case pointercancel:
        input_.cancel(id);
        break;
    case lostpointercapture:
        input_.lostcapture(id);
        break;
    default:
        break;
    }
}

void WebCanvas::key(Key k, bool down) { input_.key(k, down, width_, height_); }

void WebCanvas::click(int n) { input_.click(n, width_, height_); }

void WebCanvas::BeginFrame() {
    // A press shows as its button going down: each press in a frame of its own, the button
    // shown up for a frame between two presses of it.
    bool before[3];
    for (int n = 1; n <= 3; ++n) before[n - 1] = input_.button(n) != 0;
    input_.beginframe();
    for (int n = 1; n <= 3; ++n)
        if (input_.button(n) && !before[n - 1]) pressed_ = true;
}

void WebCanvas::tell(std::size_t branches) {
    if (!std::exchange(pressed_, false) && branches == told_) return;
    told_ = branches;
    AnnounceBranches(branches);
}

std::int32_t WebCanvas::MillisecondClock() { return clock32(); }

void WebCanvas::Run(int hertz, std::function<bool()> frame) {
    steps_ = StepClock(hertz);
    frame_ = std::move(frame);
    emscripten_request_animation_frame_loop(
        [](double ms, void* p) -> EM_BOOL {
            return static_cast<WebCanvas*>(p)->animationframe(ms);
        },
        this);
    emscripten_unwind_to_js_event_loop();
}

bool WebCanvas::animationframe(double ms) {
    const int steps = steps_.advance(ms);
    for (int i = 0; i < steps; ++i)
        if (!frame_()) return false;
    // The last frame run, when any of them changed the picture: a frame kept after one shown is
    // the same picture as that one. A still rope costs no WebGL call.
    if (std::exchange(fresh_, false)) render();
    return true;
}

void WebCanvas::render() {
    if (!lost_) gl_.draw(batch_);
}

void ShowMessage(const std::string& text) { showmessage(text.c_str()); }

void ShowFailure(const StartError& error) {
    showfailure(error.detail.c_str(), error.graphics ? 1 : 0);
}

void AnnounceBranches(std::size_t n) {
    const std::string text = n == 0   ? "No branches"
                             : n == 1 ? "1 branch"
                                      : std::to_string(n) + " branches";
    announce(text.c_str(), static_cast<int>(n));
}
