/*
 * Holds the built-in shader sources and builds programs from them on demand, keyed by name. Each
 * type indexes a vertex and fragment pair in kSources and a name in KEYS, so both tables follow
 * the order of the type enum. getGLProgram looks in the map first and otherwise builds the
 * matching built-in through loadBuiltIn, which marks the type in _tried whether or not the build
 * succeeds, so a failing source is compiled only once. loadDefaultGLProgram does the GL work in
 * the order GL needs: initialise, bind extra attributes, link, then find the built-in uniforms.
 * The map keeps one reference per program, and the destructor releases them.
 */
#include "kiln/render/GLProgramCache.h"

#include "kiln/core/Log.h"
#include "kiln/render/GLProgram.h"

namespace kiln {

namespace {

// ---- Shader texts ------------------------------------------------------------------------------

const char* const kPositionUColorVert =
    "attribute vec4 a_position; uniform vec4 u_color; uniform float u_pointSize; \n#ifdef GL_ES\n varying lowp vec4 "
    "v_fragmentColor; \n#else\n varying vec4 v_fragmentColor; \n#endif\n void main() { gl_Position = KL_MVPMatrix * "
    "a_position; gl_PointSize = u_pointSize; v_fragmentColor = u_color; }";

// Passes the per-vertex colour through unchanged; the GL_ES branch only adds a lowp qualifier to
// the varying.
const char* const kPositionColorVert =
    "attribute vec4 a_position; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp vec4 v_fragmentColor; "
    "\n#else\n varying vec4 v_fragmentColor; \n#endif\n void main() { gl_Position = KL_MVPMatrix * a_position; "
    "v_fragmentColor = a_color; }";

const char* const kPositionTextureVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; \n#ifdef GL_ES\n varying mediump vec2 v_texCoord; "
    "\n#else\n varying vec2 v_texCoord; \n#endif\n void main() { gl_Position = KL_MVPMatrix * a_position; "
    "v_texCoord = a_texCoord; }";

const char* const kPositionTextureColorVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp "
    "vec4 v_fragmentColor; varying mediump vec2 v_texCoord; \n#else\n varying vec4 v_fragmentColor; varying vec2 "
    "v_texCoord; \n#endif\n void main() { gl_Position = KL_MVPMatrix * a_position; v_fragmentColor = a_color; "
    "v_texCoord = a_texCoord; }";

// Same as kPositionTextureColorVert except that it multiplies by KL_PMatrix alone, so any
// model-view transform must already be applied to the vertex data.
const char* const kPositionTextureColorNoMVPVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp "
    "vec4 v_fragmentColor; varying mediump vec2 v_texCoord; \n#else\n varying vec4 v_fragmentColor; varying vec2 "
    "v_texCoord; \n#endif\n void main() { gl_Position = KL_PMatrix * a_position; v_fragmentColor = a_color; "
    "v_texCoord = a_texCoord; }";

// Premultiplies the colour by its alpha: a_color (1, 0.5, 0, 0.5) reaches the fragment stage as
// (0.5, 0.25, 0, 0.5). It reads a_texcoord, which is not one of the fixed attribute names, so its
// location is left to the linker.
const char* const kPositionLengthTextureColorVert =
    "\n#ifdef GL_ES\n attribute mediump vec4 a_position; attribute mediump vec2 a_texcoord; attribute mediump vec4 "
    "a_color; varying mediump vec4 v_color; varying mediump vec2 v_texcoord; \n#else\n attribute vec4 a_position; "
    "attribute vec2 a_texcoord; attribute vec4 a_color; varying vec4 v_color; varying vec2 v_texcoord; \n#endif\n "
    "void main() { v_color = vec4(a_color.rgb * a_color.a, a_color.a); v_texcoord = a_texcoord; gl_Position = "
    "KL_MVPMatrix * a_position; }";

// Flips the vertical texture coordinate, so an a_texCoord.y of 0.25 samples at 0.75.
const char* const k3DPositionTextureVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 TextureCoordOut; void main(void) { "
    "gl_Position = KL_MVPMatrix * a_position; TextureCoordOut = a_texCoord; TextureCoordOut.y = 1.0 - "
    "TextureCoordOut.y; }";

// Skinning: three palette rows (a 3 x 4 matrix) per joint, up to four joints per vertex.
const char* const k3DSkinPositionTextureVert = R"(
attribute vec3 a_position;
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
attribute vec2 a_texCoord;

const int SKINNING_JOINT_COUNT = 60;
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];

varying vec2 TextureCoordOut;

vec4 getPosition()
{
    float blendWeight = a_blendWeight[0];
    int matrixIndex = int(a_blendIndex[0]) * 3;
    vec4 matrixPalette1 = u_matrixPalette[matrixIndex] * blendWeight;
    vec4 matrixPalette2 = u_matrixPalette[matrixIndex + 1] * blendWeight;
    vec4 matrixPalette3 = u_matrixPalette[matrixIndex + 2] * blendWeight;

    blendWeight = a_blendWeight[1];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[1]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }

    blendWeight = a_blendWeight[2];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[2]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }

    blendWeight = a_blendWeight[3];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[3]) * 3;
        matrixPalette1 += u_matrixPalette[matrixIndex] * blendWeight;
        matrixPalette2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        matrixPalette3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
    }

    vec4 p = vec4(a_position, 1.0);
    return vec4(dot(p, matrixPalette1), dot(p, matrixPalette2), dot(p, matrixPalette3), 1.0);
}

void main()
{
    gl_Position = KL_MVPMatrix * getPosition();
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// Writes the interpolated vertex colour; no texture is read.
const char* const kPositionColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; void main() { gl_FragColor = "
    "v_fragmentColor; }";

const char* const kPositionTextureFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec2 v_texCoord; void main() { gl_FragColor = "
    "texture2D(KL_Texture0, v_texCoord); }";

// Takes only the alpha channel of the texture; the colour comes from the vertex, so an alpha-only
// texture is tinted by it.
const char* const kPositionTextureA8ColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; void "
    "main() { gl_FragColor = vec4( v_fragmentColor.rgb, v_fragmentColor.a * texture2D(KL_Texture0, v_texCoord).a ); }";

// Fills the unit circle in texture space: step gives 1 while length(v_texcoord) is at most 1, so
// (0.6, 0.8) at length 1.0 keeps the colour and (0.8, 0.8) at about 1.13 gives transparent black.
const char* const kPositionLengthTextureColorFrag =
    "\n#ifdef GL_ES\n varying mediump vec4 v_color; varying mediump vec2 v_texcoord; \n#else\n varying vec4 "
    "v_color; varying vec2 v_texcoord; \n#endif\n void main() { gl_FragColor = v_color*step(0.0, 1.0 - "
    "length(v_texcoord)); }";

const char* const kPositionTextureColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; void "
    "main() { gl_FragColor = v_fragmentColor * texture2D(KL_Texture0, v_texCoord); }";

// Discards fragments whose texture alpha is at or below KL_alpha_value: with 0.5, a texel of alpha
// 0.5 is dropped and one of 0.51 is drawn. The name starts with "KL_", so it is not among the
// program's user uniforms and is set by location.
const char* const kPositionTextureColorAlphaTestFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform float KL_alpha_value; void main() { vec4 texColor = texture2D(KL_Texture0, v_texCoord); \n \n if ( "
    "texColor.a <= KL_alpha_value ) discard; gl_FragColor = texColor * v_fragmentColor; }";

// Tints the texture by the single uniform colour instead of a per-vertex one.
const char* const kPositionTextureUColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n uniform vec4 u_color; varying vec2 v_texCoord; void main() { "
    "gl_FragColor = texture2D(KL_Texture0, v_texCoord) * u_color; }";

// Reads a distance field from alpha with 0.5 as the glyph edge: smoothstep over 0.46 to 0.54 gives
// alpha 0 at 0.46, 0.5 at 0.5 and 1 at 0.54, which is then scaled by u_textColor.a.
const char* const kLabelDistanceFieldNormalFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_textColor; void main() { vec4 color = texture2D(KL_Texture0, v_texCoord); float dist = color.a; "
    "float width = 0.04; float alpha = smoothstep(0.5-width, 0.5+width, dist) * u_textColor.a; gl_FragColor = "
    "v_fragmentColor * vec4(u_textColor.rgb,alpha); }";

// Blends from u_effectColor outside the edge to u_textColor inside it. mu rises from 0 at dist
// 0.25 (sqrt 0.5) to 1 at dist 1, and taking the larger of alpha and mu keeps the glow visible
// where the edge alpha is already 0, such as about 0.10 at dist 0.36.
const char* const kLabelDistanceFieldGlowFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() { float dist = texture2D(KL_Texture0, "
    "v_texCoord).a; float width = 0.04; float alpha = smoothstep(0.5-width, 0.5+width, dist); float mu = "
    "smoothstep(0.5, 1.0, sqrt(dist)); vec4 color = u_effectColor*(1.0-alpha) + u_textColor*alpha; gl_FragColor = "
    "v_fragmentColor * vec4(color.rgb, max(alpha,mu)*color.a); }";

// Same alpha-only sampling as the A8 shader but coloured by u_textColor, with the vertex colour
// still multiplying the result.
const char* const kLabelNormalFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_textColor; void main() { gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * "
    "texture2D(KL_Texture0, v_texCoord).a ); }";

// Expects the glyph coverage in alpha and the outline coverage in red; texels with no outline are
// discarded, and the outline colour shows where the glyph alpha falls off.
const char* const kLabelOutlineFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() { vec4 sample = texture2D(KL_Texture0, "
    "v_texCoord); float fontAlpha = sample.a; float outlineAlpha = sample.r; if (outlineAlpha > 0.0){ vec4 color = "
    "u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha); gl_FragColor = v_fragmentColor * vec4( "
    "color.rgb,max(fontAlpha,outlineAlpha)*color.a); } else { discard; } }";

// Outputs u_color for every fragment, whatever the texture coordinates.
const char* const k3DColorFrag =
    "\n#ifdef GL_ES\n varying lowp vec4 DestinationColor; \n#else\n varying vec4 DestinationColor; \n#endif\n "
    "uniform vec4 u_color; void main(void) { gl_FragColor = u_color; }";

// Samples with the flipped TextureCoordOut written by the 3D vertex shaders and tints the result
// by u_color.
const char* const k3DColorTextureFrag =
    "\n#ifdef GL_ES\n varying mediump vec2 TextureCoordOut; \n#else\n varying vec2 TextureCoordOut; \n#endif\n "
    "uniform vec4 u_color; void main(void) { gl_FragColor = texture2D(KL_Texture0, TextureCoordOut) * u_color; }";

// The vertex and fragment texts of one built-in type; several types share the same texts.
struct ProgramSources {
    const char* vertex;
    const char* fragment;
};

// Indexed by type, so the rows must keep the order of the type enum and of KEYS; a type inserted
// without a matching row here would pair every later key with the wrong sources.
const ProgramSources kSources[GLProgramCache::TYPE_MAX] = {
    {kPositionTextureColorVert, kPositionTextureColorFrag},
    {kPositionTextureColorNoMVPVert, kPositionTextureColorFrag},
    {kPositionTextureColorVert, kPositionTextureColorAlphaTestFrag},
    {kPositionTextureColorNoMVPVert, kPositionTextureColorAlphaTestFrag},
    {kPositionColorVert, kPositionColorFrag},
    {kPositionTextureColorNoMVPVert, kPositionColorFrag},
    {kPositionTextureVert, kPositionTextureFrag},
    {kPositionTextureVert, kPositionTextureUColorFrag},
    {kPositionTextureColorVert, kPositionTextureA8ColorFrag},
    {kPositionUColorVert, kPositionColorFrag},
    {kPositionLengthTextureColorVert, kPositionLengthTextureColorFrag},
    {kPositionTextureColorVert, kLabelDistanceFieldNormalFrag},
    {kPositionTextureColorVert, kLabelDistanceFieldGlowFrag},
    {kPositionTextureColorVert, kLabelNormalFrag},
    {kPositionTextureColorVert, kLabelOutlineFrag},
    {k3DPositionTextureVert, k3DColorFrag},
    {k3DPositionTextureVert, k3DColorTextureFrag},
    {k3DSkinPositionTextureVert, k3DColorTextureFrag},
};

// The lazily created singleton; null before the first getInstance call and after destroyInstance.
GLProgramCache* instance = nullptr;

} // namespace

// Names by type index, in the same order as kSources; getGLProgram matches a requested key against
// these to pick a type.
const char* const GLProgramCache::KEYS[TYPE_MAX] = {
    "ShaderPositionTextureColor",
    "ShaderPositionTextureColor_noMVP",
    "ShaderPositionTextureColorAlphaTest",
    "ShaderPositionTextureColorAlphaTest_NoMV",
    "ShaderPositionColor",
    "ShaderPositionColor_noMVP",
    "ShaderPositionTexture",
    "ShaderPositionTexture_uColor",
    "ShaderPositionTextureA8Color",
    "ShaderPosition_uColor",
    "ShaderPositionLengthTextureColor",
    "ShaderLabelDFNormal",
    "ShaderLabelDFGlow",
    "ShaderLabelNormal",
    "ShaderLabelOutline",
    "Shader3DPosition",
    "Shader3DPositionTexture",
    "Shader3DSkinPositionTexture",
};

GLProgramCache* GLProgramCache::getInstance()
{
    if (!instance)
        instance = new GLProgramCache();
    return instance;
}

void GLProgramCache::destroyInstance()
{
    if (instance) {
        // The global is cleared before release, so a getInstance call made while the cache is
        // being released makes a new cache instead of returning this one.
        GLProgramCache* cache = instance;
        instance = nullptr;
        cache->release();
    }
}

GLProgramCache::~GLProgramCache()
{
    // Drops the one reference per program taken when loadBuiltIn registered it.
    for (auto& entry : _programs)
        entry.second->release();
}

void GLProgramCache::loadDefaultGLPrograms()
{
    // Room for every built-in type at one entry per bucket, so registering all of them does not
    // rehash.
    _programs.reserve(TYPE_MAX);
    _programs.max_load_factor(1.0f);
    for (int type = 0; type < TYPE_MAX; ++type)
        loadBuiltIn(type);
}

bool GLProgramCache::loadBuiltIn(int type)
{
    // Marked before the attempt, so that getGLProgram does not retry a failed build.
    _tried[type] = true;
    auto* program = new GLProgram();
    if (!loadDefaultGLProgram(program, type)) {
        log("built-in program \"%s\" is not usable", KEYS[type]);
        // The failed program is released and nothing is stored, so any program already under the
        // key stays in place.
        program->release();
        return false;
    }
    // Rebuilding a type that is already registered, as loadDefaultGLPrograms does after earlier
    // on-demand loads, releases the old program before the new one replaces it.
    auto previous = _programs.find(KEYS[type]);
    if (previous != _programs.end())
        previous->second->release();
    _programs[KEYS[type]] = program;
    return true;
}

bool GLProgramCache::loadDefaultGLProgram(GLProgram* program, int type)
{
    // Rejects out-of-range types before kSources is indexed.
    if (type < 0 || type >= TYPE_MAX)
        return false;
    if (!program->initWithByteArrays(kSources[type].vertex, kSources[type].fragment))
        return false;
    // This extra binding must come after initialisation and before link, because GL applies
    // attribute bindings when the program is linked.
    if (type == TYPE_POSITION_U_COLOR)
        program->bindAttribLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    if (!program->link())
        return false;
    // Only after a successful link, since the built-in uniform locations exist only in a linked
    // program.
    program->updateUniforms();
    return true;
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key)
{
    // Registered programs are returned first, so each built-in program is built at most once per
    // cache.
    auto it = _programs.find(key);
    if (it != _programs.end())
        return it->second;
    for (int type = 0; type < TYPE_MAX; ++type) {
        if (key == KEYS[type]) {
            // A type already tried but absent from the map failed earlier, so it yields null
            // without another compile.
            if (_tried[type] || !loadBuiltIn(type))
                return nullptr;
            // loadBuiltIn stored the program under KEYS[type], which equals key, so this finds it
            // rather than inserting a null.
            return _programs[key];
        }
    }
    // Keys that name no built-in and were never registered.
    return nullptr;
}

} // namespace kiln
