extends SceneTree

# Loads every file the plan names as brimlow loads it: an image with
# Image.load, a JSON document read as text and parsed with JSON.parse.
#
# Environment: BRIMLOW_GODOT_PLAN (JSON {"files": [absolute paths], "texts":
# [those of them whose parsed document is reported]}) and
# BRIMLOW_GODOT_REPORT (JSON {path: {"error": error code, "text": what a
# JSON document parsed to, as JSON in UTF-8, hex-encoded}}).

const JsonIO = preload("json_io.gd")


func _init():
	# A runtime error below ends _init early; the exit status then stays 1.
	quit(1)
	var plan = JsonIO.load_json(OS.get_environment("BRIMLOW_GODOT_PLAN"))
	if plan == null:
		return
	var report = {}
	for path in plan["files"]:
		print("loading ", path)
		if path.get_extension().to_lower() in ["png", "jpg", "webp"]:
			var image = Image.new()
			var err = image.load(path)
			report[path] = {"error": err, "text": ""}
		else:
			var file = File.new()
			var err = file.open(path, File.READ)
			if err != OK:
				report[path] = {"error": err, "text": ""}
				continue
			var parsed = JSON.parse(file.get_as_text())
			file.close()
			var text = ""
			if parsed.error == OK and path in plan["texts"]:
				text = to_json(parsed.result).to_utf8().hex_encode()
			report[path] = {"error": parsed.error, "text": text}
	if not JsonIO.save_json(OS.get_environment("BRIMLOW_GODOT_REPORT"), report):
		return
	print("BRIMLOW_GODOT_DONE")
	quit(0)
