extends Reference

# Whole-file JSON reads and writes for the test scripts. A failure returns
# null (read) or false (write); the caller then leaves without its result line.


static func load_json(path):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		printerr("cannot open ", path)
		return null
	var parsed = JSON.parse(file.get_as_text())
	file.close()
	if parsed.error != OK:
		printerr("cannot parse ", path, ": ", parsed.error_string)
		return null
	return parsed.result


static func save_json(path, value):
	var file = File.new()
	if file.open(path, File.WRITE) != OK:
		printerr("cannot create ", path)
		return false
	file.store_string(to_json(value))
	file.close()
	return true
